// Chorus and flanger: a delay line read at an offset swept by an LFO.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/constants.h"
#include "audio/fx/effect.h"

namespace audio::detail {

namespace {

constexpr double kPi = 3.14159265358979323846;

// maxDelay is 4 ms for the flanger and 20 ms for the chorus.
template <class P>
P clamped(P p, float maxDelay) {
    p.fWetDryMix = std::clamp(p.fWetDryMix, 0.0f, 100.0f);
    p.fDepth = std::clamp(p.fDepth, 0.0f, 100.0f);
    p.fFeedback = std::clamp(p.fFeedback, -99.0f, 99.0f);
    p.fFrequency = std::clamp(p.fFrequency, 0.0f, 10.0f);
    p.lWaveform = std::clamp<int32_t>(p.lWaveform, 0, 1);
    p.fDelay = std::clamp(p.fDelay, 0.0f, maxDelay);
    p.lPhase = std::clamp<int32_t>(p.lPhase, PHASE_NEG_180, PHASE_180);
    return p;
}

// Copied byte for byte by saveState and loadState; stateSize reports its size with padding.
struct ModulationState {
    size_t w;  // both lines move together
    float dryL[2], dryR[2];
    double lfoMin, lfoMax;
    bool sine;
};

}  // namespace

// This also restarts the phase. The sine pair starts at (0, 1), and the ramps start at 0 and 0.5,
// a quarter of their span of 2 apart.
void Lfo::setup(bool isSine, double freq, double rate) {
    sine = isSine;
    if (sine) {
        // Magic-circle step: with k = 2·sin(π·f/rate), the pair rotates 2π·f/rate per sample.
        k = 2.0 * std::sin(kPi * freq / rate);
        min = 0;
        max = 1;
    } else {
        // The ramp crosses its span of 2 every rate/f samples, e.g. every 48000 at 1 Hz and 48
        // kHz.
        k = 2.0 * freq / rate;
        min = 0;
        max = 0.5;
    }
}

// Chorus at 48 kHz: 20 ms is 960 samples, ×1.5 gives 1440, +8 gives 1448 plus history, rounded to
// 2048. Only the flanger sizes lineR_.
template <class P, bool F>
Modulation<P, F>::Modulation(uint32_t rate, size_t history) : rate_(rate) {
    // Longest delay plus full depth, with room for the interpolation neighbour.
    size_t longest = static_cast<size_t>((F ? 4.0 : 20.0) * rate / 1000.0 * 1.5) + 8 + history;
    lineL_.resize(longest);
    if (F) lineR_.resize(longest);
    update();
}

template <class P, bool F>
int Modulation<P, F>::type() const {
    return F ? FX_DX8_FLANGER : FX_DX8_CHORUS;
}

template <class P, bool F>
void Modulation<P, F>::set(const P& p) {
    p_ = clamped(p, F ? 4.0f : 20.0f);
    update();
}

template <class P, bool F>
void Modulation<P, F>::update() {
    // Delay in samples. d0_ adds 2 and depth_ is at most half the delay, so the swept tap stays at
    // least 2 back. E.g. 10 ms at 48 kHz and full depth sweeps 242 to 722 around 482.
    double delay = p_.fDelay * rate_ / 1000.0;
    d0_ = delay + 2;
    d0i_ = static_cast<size_t>(d0_);
    depth_ = p_.fDepth / 100.0 * delay / 2;
    mix_ = p_.fWetDryMix / 100.0;
    fb_ = p_.fFeedback / 100.0;
    // Because setup() resets the phase, every set() restarts the LFO.
    lfo_.setup(p_.lWaveform == 1, p_.fFrequency, rate_);
}

template <class P, bool F>
void Modulation<P, F>::reset() {
    lineL_.clear();
    lineR_.clear();
    dryL_[0] = dryL_[1] = dryR_[0] = dryR_[1] = 0;
    // Write positions are kept; only contents, dry history and LFO phase restart.
    lfo_.setup(p_.lWaveform == 1, p_.fFrequency, rate_);
}

template <class P, bool F>
size_t Modulation<P, F>::stateSize() const {
    return sizeof(ModulationState);
}

template <class P, bool F>
void Modulation<P, F>::saveState(unsigned char* to) const {
    ModulationState s{};
    s.w = lineL_.pos();
    std::copy(dryL_, dryL_ + 2, s.dryL);
    std::copy(dryR_, dryR_ + 2, s.dryR);
    s.lfoMin = lfo_.min;
    s.lfoMax = lfo_.max;
    s.sine = lfo_.sine;
    std::memcpy(to, &s, sizeof s);
}

template <class P, bool F>
void Modulation<P, F>::loadState(const unsigned char* from) {
    ModulationState s;
    std::memcpy(&s, from, sizeof s);
    lineL_.setPos(s.w);
    lineR_.setPos(s.w);
    std::copy(s.dryL, s.dryL + 2, dryL_);
    std::copy(s.dryR, s.dryR + 2, dryR_);
    // The phase of one waveform means nothing to the other.
    if (s.sine == lfo_.sine) {
        lfo_.min = s.lfoMin;
        lfo_.max = s.lfoMax;
    }
}

template <class P, bool F>
void Modulation<P, F>::process(float* buf, size_t frames, int chans) {
    // The waveform and the channel count are fixed for a block: pick the loop once.
    const bool stereo = chans > 1;
    if (lfo_.sine) stereo ? run<true, true>(buf, frames) : run<true, false>(buf, frames);
    else stereo ? run<false, true>(buf, frames) : run<false, false>(buf, frames);
}

template <class P, bool F>
template <bool Sine, bool Stereo>
void Modulation<P, F>::run(float* buf, size_t frames) {
    // The phase setting becomes sign flips on each tap's LFO value, plus the choice of the
    // quarter-period-apart output for the right tap when lPhase % 2 is 1.
    const double sL = p_.lPhase == PHASE_180 ? -1 : 1;
    const double sR = p_.lPhase <= PHASE_NEG_90 ? -1 : 1;
    const bool quadrature = p_.lPhase % 2 == 1;
    const float mix = static_cast<float>(mix_), fb = static_cast<float>(fb_);
    // The LFO, in registers for the block. The sine is a coupled-form
    // oscillator: min and max stay a quarter period apart. The other
    // waveform folds a phase ramp.
    double lmin = lfo_.min, lmax = lfo_.max;
    const double k = lfo_.k;
    for (size_t i = 0; i < frames; ++i) {
        float* s = buf + i * (Stereo ? 2 : 1);
        float l = s[0], r = Stereo ? s[1] : s[0];
        // Folding maps the ramp −1, 0, 1 to 1, −1, 1, so 0.25 gives −0.5.
        const double wMin = Sine ? lmin : std::fabs(lmin) * 2 - 1;
        const double wMax = Sine ? lmax : std::fabs(lmax) * 2 - 1;
        // Fractional tap positions: frac() reads the integer part through at() and interpolates
        // the rest.
        double dl = d0_ + sL * wMin * depth_;
        double dr = d0_ + sR * (quadrature ? wMax : wMin) * depth_;
        float outL, outR;
        if constexpr (F) {
            // Feedback reads the fixed base delay d0i_, not the swept tap, so the loop length
            // stays constant while only the output taps move.
            lineL_.write(lineL_.at(d0i_) * fb + l);
            lineR_.write(lineR_.at(d0i_) * fb + r);
            // The dry path is delayed by the same two samples the taps are offset by.
            float dryL = dryL_[1], dryR = dryR_[1];
            dryL_[1] = dryL_[0];
            dryL_[0] = l;
            dryR_[1] = dryR_[0];
            dryR_[0] = r;
            // Crossfade: mix 0 gives dry only, and 1 gives the tap only.
            outL = dryL + (lineL_.frac(dl) - dryL) * mix;
            outR = dryR + (lineR_.frac(dr) - dryR) * mix;
            lineR_.advance();
        } else {
            // The chorus feeds the channel average into one line, which both taps read at their
            // own offsets.
            lineL_.write(lineL_.at(d0i_) * fb + (l + r) * 0.5f);
            outL = l + (lineL_.frac(dl) - l) * mix;
            outR = r + (lineL_.frac(dr) - r) * mix;
        }
        lineL_.advance();
        if constexpr (Sine) {
            // Updating lmax from the new lmin keeps the pair's amplitude from growing over long
            // runs.
            lmin += lmax * k;
            lmax -= lmin * k;
        } else {
            lmin += k;
            lmax += k;
            // Wrap both ramps back into (−1, 1].
            if (lmin > 1) lmin -= 2;
            if (lmax > 1) lmax -= 2;
        }
        if constexpr (Stereo) {
            s[0] = outL;
            s[1] = outR;
        } else {
            s[0] = (outL + outR) * 0.5f;
        }
    }
    // The advanced phases are stored so the next block continues from them.
    lfo_.min = lmin;
    lfo_.max = lmax;
}

// The members are defined only here, so both variants are instantiated explicitly.
template class Modulation<DX8Chorus, false>;
template class Modulation<DX8Flanger, true>;

}  // namespace audio::detail
