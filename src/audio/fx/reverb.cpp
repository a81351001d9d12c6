// A four-comb reverb with damped feedback and all-pass diffusion, driven by
// the four fields of the DirectX 8 reverb record.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/constants.h"
#include "audio/fx/effect.h"

namespace audio::detail {

namespace {
// Gain of the diffusing all-pass, used both to feed its line and to subtract from its output.
constexpr float kDiffusion = 0.61803401f;
}

Reverb::Reverb(uint32_t rate, size_t history) : rate_(rate) {
    // Four lengths in steps of 2^(1/4) from 45 ms. At 48 kHz this gives 2160, 2569, 3055 and 3633
    // samples.
    const double q = std::pow(2.0, 0.25);
    long t0 = std::lround(0.045 * rate);
    long t1 = std::lround(t0 * q);
    long t2 = std::lround(t1 * q);
    long t3 = std::lround(t2 * q);
    // Each all-pass serves two combs, and its length is taken off theirs. E.g. a4 =
    // round(5215·0.11546667) = 602, so comb_[0] = 2160 − 602 = 1558.
    long a4 = std::lround((t0 + t2) * 0.11546667);
    long a5 = std::lround((t1 + t3) * 0.11546667);
    allpass_[0] = static_cast<size_t>(a4);
    allpass_[1] = static_cast<size_t>(a5);
    comb_[0] = static_cast<size_t>(t0 - a4);
    comb_[1] = static_cast<size_t>(t2 - a4);
    comb_[2] = static_cast<size_t>(t1 - a5);
    comb_[3] = static_cast<size_t>(t3 - a5);
    for (int i = 0; i < 4; ++i) {
        combLine_[i].resize(comb_[i] + 1 + history);
        apLine_[i].resize(allpass_[i / 2] + 1 + history);
    }
    set(p_);
}

int Reverb::type() const { return FX_DX8_REVERB; }

namespace {
// The damping memories and the shared write position; the line contents stay in place.
struct ReverbState {
    float damp[4];
    size_t w;  // every line moves on together
};
}  // namespace

size_t Reverb::stateSize() const { return sizeof(ReverbState); }
void Reverb::saveState(unsigned char* to) const {
    ReverbState s{};
    std::copy(damp_, damp_ + 4, s.damp);
    s.w = combLine_[0].pos();
    std::memcpy(to, &s, sizeof s);
}
void Reverb::loadState(const unsigned char* from) {
    ReverbState s;
    std::memcpy(&s, from, sizeof s);
    std::copy(s.damp, s.damp + 4, damp_);
    for (int i = 0; i < 4; ++i) {
        combLine_[i].setPos(s.w);
        apLine_[i].setPos(s.w);
    }
}

void Reverb::set(const DX8Reverb& p) {
    p_ = p;
    p_.fInGain = std::clamp(p_.fInGain, -96.0f, 0.0f);
    p_.fReverbMix = std::clamp(p_.fReverbMix, -96.0f, 0.0f);
    p_.fReverbTime = std::clamp(p_.fReverbTime, 0.001f, 3000.0f);
    p_.fHighFreqRTRatio = std::clamp(p_.fHighFreqRTRatio, 0.001f, 0.999f);
    // k: log10 gain per sample for a 60 dB decay over fReverbTime.
    double k = -3000.0 / (rate_ * p_.fReverbTime);
    // A ratio of 0.5 gives kHF = k. Near 0.999, kHF tends to 0.
    double kHF = k * (1.0 / p_.fHighFreqRTRatio - 1.0);
    double ap[2] = {std::pow(10.0, allpass_[0] * k), std::pow(10.0, allpass_[1] * k)};
    ap_[0] = static_cast<float>(ap[0]);
    ap_[1] = static_cast<float>(ap[1]);
    double sum = 0;
    for (int i = 0; i < 4; ++i) {
        double c = static_cast<double>(comb_[i]);
        double g1 = std::pow(10.0, c * k);
        // g2 lies in [0, 0.5). It is 0 when kHF is 0, which leaves the loop undamped.
        double g2 = (1 - std::pow(10.0, (c + allpass_[i / 2]) * kHF)) / 2;
        g1_[i] = static_cast<float>(g1);
        g2_[i] = static_cast<float>(g2);
        double g3 = g1 * ap[i / 2];
        // g4 = 1 + g3 + g3² + g3³ + g3⁴. wet_ divides by the root of the four squares, so stronger
        // loops get a smaller input.
        double g4 = g3 * (((g3 + 1) * g3 + 1) * g3 + 1) + 1;
        sum += g4 * g4;
    }
    double in = std::pow(10.0, p_.fInGain / 20.0);
    // The mix in dB is read as a power ratio: the dry path keeps sqrt(1−m) and the wet path
    // sqrt(m). At 0 dB the dry path is silent.
    double m = std::pow(10.0, p_.fReverbMix / 10.0);
    dry_ = static_cast<float>(std::sqrt(std::max(0.0, 1 - m)) * in);
    wet_ = static_cast<float>(std::sqrt(m) * 4 / std::sqrt(sum) * in);
}

void Reverb::reset() {
    for (int i = 0; i < 4; ++i) {
        combLine_[i].clear();
        apLine_[i].clear();
        damp_[i] = 0;
    }
}

void Reverb::process(float* buf, size_t frames, int chans) {
    // The four combs, and the all-pass after each, side by side in one vector.
    using v4 = float __attribute__((vector_size(16)));
    const v4 g1 = {g1_[0], g1_[1], g1_[2], g1_[3]};
    const v4 g2 = {g2_[0], g2_[1], g2_[2], g2_[3]};
    // keep + g2 = 1, so the damping filter passes DC at unit gain.
    const v4 keep = 1 - g2;
    // The lanes follow the line lengths: 0 and 1 use the first all-pass gain, and 2 and 3 use the
    // second.
    const v4 ap = {ap_[0], ap_[0], ap_[1], ap_[1]};
    const v4 tiny = {1e-30f, 1e-30f, 1e-30f, 1e-30f};
    v4 damp = {damp_[0], damp_[1], damp_[2], damp_[3]};
    for (size_t n = 0; n < frames; ++n) {
        float* s = buf + n * chans;
        float l = s[0], r = chans > 1 ? s[1] : s[0];
        // Left, right, inverted right and left feed the four combs. tiny keeps the loops away from
        // denormals.
        const v4 in = v4{wet_ * l, wet_ * r, -wet_ * r, wet_ * l} + tiny;
        // Comb with one-pole damping in its loop: highs decay faster.
        const v4 d = {combLine_[0].at(comb_[0]), combLine_[1].at(comb_[1]), combLine_[2].at(comb_[2]),
                      combLine_[3].at(comb_[3])};
        // One-pole low-pass on the comb output. Its memory is what saveState keeps.
        damp = keep * d + g2 * damp;
        // The comb line receives the input plus the damped output scaled by the loop gain g1.
        const v4 w = in + g1 * damp;
        // Diffusing all-pass on the comb output.
        const v4 z = v4{apLine_[0].at(allpass_[0]), apLine_[1].at(allpass_[0]), apLine_[2].at(allpass_[1]),
                        apLine_[3].at(allpass_[1])} *
                     ap;
        // All-pass with gain kDiffusion. v enters its line, and its delayed value z, scaled by ap
        // to decay, comes out as y = z − g·v.
        const v4 v = d + kDiffusion * z;
        const v4 y = z - kDiffusion * v;
        for (int i = 0; i < 4; ++i) {
            combLine_[i].write(w[i]);
            combLine_[i].advance();
            apLine_[i].write(v[i]);
            apLine_[i].advance();
        }
        // Lanes 0 and 2 form the left output, and lanes 1 and 3 the right.
        float outL = dry_ * l + y[0] + y[2];
        float outR = dry_ * r + y[1] + y[3];
        if (chans > 1) {
            s[0] = outL;
            s[1] = outR;
        } else {
            s[0] = (outL + outR) * 0.5f;
        }
    }
    // Only the damping memories need writing back; the lines already hold their samples and
    // positions.
    for (int i = 0; i < 4; ++i) damp_[i] = damp[i];
}

}  // namespace audio::detail
