/*
 * Computes a ReplayGain scale factor from a file's tag values and the user's settings, and applies
 * it as a DSP on one audio channel. Attach and SetSettings update the factor on the caller's
 * thread, while Proc reads it on the output thread through relaxed atomics. applied_ records what
 * the last buffer ended with, so a change is ramped across the next buffer. Attach detaches first,
 * so the stage is on at most one channel.
 */
#include "player/replaygain.h"

#include <algorithm>
#include <cmath>

namespace player {

double ReplayGainFactor(const tags::TReplayGain& values, const TReplayGainSettings& settings) {
    if (settings.Mode == TReplayGainMode::Off) return 1;
    const bool album = settings.Mode == TReplayGainMode::Album;
    const std::optional<double>& gain = album ? values.AlbumGain : values.TrackGain;
    const std::optional<double>& other = album ? values.TrackGain : values.AlbumGain;
    const std::optional<double>& peak = album ? values.AlbumPeak : values.TrackPeak;
    const std::optional<double>& otherPeak = album ? values.TrackPeak : values.AlbumPeak;
    // With no gain of either kind, only the no-gain pre-amp applies (-6 dB gives about 0.501) and
    // clipping is not checked.
    if (!gain && !other) return std::pow(10.0, settings.PreAmpWithout / 20);
    // Converts dB to a linear factor: a gain of -7 dB with a 2 dB pre-amp gives 10^(-5/20), about
    // 0.562.
    double factor = std::pow(10.0, (gain ? *gain : *other) / 20 + settings.PreAmp / 20);
    // The peak of the gain used; the other stands in, as it is this file's
    // peak or the album's, which is never below it.
    const std::optional<double>& limit = gain ? (peak ? peak : otherPeak) : (otherPeak ? otherPeak : peak);
    // A peak of 1.25 caps the factor at 0.8, so peak times factor stays at most 1.
    if (settings.PreventClipping && limit && *limit > 0) factor = std::min(factor, 1 / *limit);
    return factor;
}

TReplayGainStage::~TReplayGainStage() { detach(); }

void TReplayGainStage::detach() {
    // The channel may be gone already, and its DSP with it.
    if (dsp_ && engine_) engine_->ChannelRemoveDSP(channel_, dsp_);
    dsp_ = channel_ = 0;
}

void TReplayGainStage::Attach(audio::Engine& engine, audio::Handle channel, const tags::TReplayGain& values) {
    detach();
    engine_ = &engine;
    values_ = values;
    const auto factor = static_cast<float>(ReplayGainFactor(values_, settings_));
    factor_.store(factor, std::memory_order_relaxed);
    applied_.store(factor, std::memory_order_relaxed);
    if (!channel) return;
    audio::ChannelInfo info;
    // Falls back to 2 channels when the info call fails or reports none; Proc divides the buffer
    // by this count.
    chans_.store(engine.ChannelGetInfo(channel, info) && info.chans > 0 ? info.chans : 2, std::memory_order_relaxed);
    channel_ = channel;
    dsp_ = engine.ChannelSetDSP(channel, &TReplayGainStage::Proc, this, kPriority);
    // A failed DSP set leaves the stage on no channel, so detach has nothing to remove.
    if (!dsp_) channel_ = 0;
}

void TReplayGainStage::SetSettings(const TReplayGainSettings& settings) {
    settings_ = settings;
    factor_.store(static_cast<float>(ReplayGainFactor(values_, settings_)), std::memory_order_relaxed);
}

void TReplayGainStage::Proc(audio::Handle, audio::Handle, void* buffer, uint32_t length, void* user) {
    auto* self = static_cast<TReplayGainStage*>(user);
    const float to = self->factor_.load(std::memory_order_relaxed);
    const float from = self->applied_.load(std::memory_order_relaxed);
    // When the gain is unity with no glide pending, the buffer is left untouched.
    if (to == 1 && from == 1) return;
    auto* samples = static_cast<float*>(buffer);
    const size_t chans = self->chans_.load(std::memory_order_relaxed);
    const size_t frames = length / sizeof(float) / chans;
    for (size_t f = 0; f < frames; ++f) {
        // The gain ramps linearly and reaches `to` on the last frame: going from 1 to 0.5 over 4
        // frames gives 0.875, 0.75, 0.625 and 0.5.
        const float g = from == to ? to : from + (to - from) * static_cast<float>(f + 1) / static_cast<float>(frames);
        for (size_t c = 0; c < chans; ++c) samples[f * chans + c] *= g;
    }
    self->applied_.store(to, std::memory_order_relaxed);
}

}  // namespace player
