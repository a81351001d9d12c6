/*
 * A stereo echo in which each channel writes its own delay line and mixes a tap delay_ samples old
 * with the dry input. With lPanDelay, each output reads the other channel's tap, so the repeats
 * alternate sides. set() clamps the parameters and converts the delays from milliseconds to
 * samples. The saved state is only the shared write position, because the lines keep their
 * contents.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/constants.h"
#include "audio/fx/effect.h"

namespace audio::detail {

Echo::Echo(uint32_t rate, size_t history) : rate_(rate) {
    // 2 s of the longest delay plus two slots and history frames. At 48 kHz that is 96002, which
    // DelayLine rounds up to 131072.
    for (auto& l : line_) l.resize(static_cast<size_t>(2.0 * rate) + 2 + history);
    set(p_);
}

size_t Echo::stateSize() const { return sizeof(size_t); }
void Echo::saveState(unsigned char* to) const {
    size_t w = line_[0].pos();  // both lines move together
    std::memcpy(to, &w, sizeof w);
}
void Echo::loadState(const unsigned char* from) {
    size_t w;
    std::memcpy(&w, from, sizeof w);
    for (auto& l : line_) l.setPos(w);
}

int Echo::type() const { return FX_DX8_ECHO; }

void Echo::set(const DX8Echo& p) {
    p_ = p;
    p_.fWetDryMix = std::clamp(p_.fWetDryMix, 0.0f, 100.0f);
    p_.fFeedback = std::clamp(p_.fFeedback, 0.0f, 100.0f);
    p_.fLeftDelay = std::clamp(p_.fLeftDelay, 1.0f, 2000.0f);
    p_.fRightDelay = std::clamp(p_.fRightDelay, 1.0f, 2000.0f);
    p_.lPanDelay = p_.lPanDelay ? 1 : 0;
    // E.g. 500 ms at 44100 Hz gives 22050 samples. The minimum of 1 keeps the tap off the slot
    // being written.
    delay_[0] = std::max<size_t>(1, static_cast<size_t>(std::lround(p_.fLeftDelay * rate_ / 1000.0)));
    delay_[1] = std::max<size_t>(1, static_cast<size_t>(std::lround(p_.fRightDelay * rate_ / 1000.0)));
}

void Echo::reset() {
    for (auto& l : line_) l.clear();
}

void Echo::process(float* buf, size_t frames, int chans) {
    const float mix = p_.fWetDryMix / 100.0f, fb = p_.fFeedback / 100.0f;
    // Feedback and input share the loop's energy so the level stays bounded.
    const float gin = std::sqrt(std::max(0.0f, 1.0f - fb * fb));
    const bool pan = p_.lPanDelay != 0;
    for (size_t i = 0; i < frames; ++i) {
        float* s = buf + i * chans;
        float in[2] = {s[0], chans > 1 ? s[1] : s[0]};
        float d[2];
        for (int c = 0; c < 2; ++c) {
            int src = pan ? 1 - c : c;
            d[c] = line_[src].at(delay_[src]);
        }
        float out[2];
        for (int c = 0; c < 2; ++c) {
            float v = in[c] * gin + d[c] * fb;
            // Tiny values are flushed to zero so a decaying tail does not turn denormal.
            line_[c].write(std::fabs(v) < 1e-24f ? 0.0f : v);
            out[c] = in[c] * (1 - mix) + d[c] * mix;
        }
        line_[0].advance();
        line_[1].advance();
        if (chans > 1) {
            s[0] = out[0];
            s[1] = out[1];
        } else {
            // A mono buffer gets the average of both echo paths.
            s[0] = (out[0] + out[1]) * 0.5f;
        }
    }
}

}  // namespace audio::detail
