// ReplayGain on playback: which of a file's gains counts under the user's
// settings, and the stage that scales a channel's samples by it ahead of the
// rotate sweep and the effects.
#pragma once

#include <atomic>

#include "audio/engine.h"
#include "tags/facade/replaygain.h"

namespace player {

enum class TReplayGainMode { Off, Track, Album };

struct TReplayGainSettings {
    TReplayGainMode Mode = TReplayGainMode::Off;
    double PreAmp = 0;         // dB added to a file's gain
    double PreAmpWithout = 0;  // dB for a file that has no gain
    bool PreventClipping = true;
};

// The pre-amps the settings offer, in dB either way.
inline constexpr int kReplayGainPreAmpLimit = 15;

// The factor a file's samples are scaled by: 1 when off. Track mode takes
// the track gain, else the album gain; album mode the other way round. The
// peak that goes with the mode (else the other one) keeps peak * factor at
// most 1 when clipping is prevented.
double ReplayGainFactor(const tags::TReplayGain& values, const TReplayGainSettings& settings);

// The gain as a DSP of one channel at a time, at a priority above every
// other stage the player adds, so that the equalizer and the effects work on
// the levelled sound. The factor is read on the engine's output thread.
class TReplayGainStage {
public:
    static constexpr int kPriority = 3;  // the rotate sweep is 2, the effects 1

    TReplayGainStage() = default;
    // The engine has to outlive the stage.
    ~TReplayGainStage();
    TReplayGainStage(const TReplayGainStage&) = delete;
    TReplayGainStage& operator=(const TReplayGainStage&) = delete;

    // Moves to the channel with the values of its file; 0 takes it off.
    void Attach(audio::Engine& engine, audio::Handle channel, const tags::TReplayGain& values);
    // New settings apply to the channel it is on at once.
    void SetSettings(const TReplayGainSettings& settings);
    const TReplayGainSettings& Settings() const { return settings_; }
    float Factor() const { return factor_.load(std::memory_order_relaxed); }
    audio::Handle Channel() const { return channel_; }

private:
    static void Proc(audio::Handle dsp, audio::Handle channel, void* buffer, uint32_t length, void* user);
    void detach();

    TReplayGainSettings settings_;
    tags::TReplayGain values_;
    std::atomic<float> factor_{1};
    // What the last buffer ended with: a change glides over one buffer
    // instead of stepping.
    std::atomic<float> applied_{1};
    std::atomic<uint32_t> chans_{2};  // of the channel it is on
    audio::Engine* engine_ = nullptr;
    audio::Handle dsp_ = 0, channel_ = 0;
};

}  // namespace player
