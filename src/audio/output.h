#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace audio::detail {

// Whether the mixer may decode when a channel's ring runs dry: never on the
// output's own thread; local files (not network reads, which may block) when
// the caller's thread renders what is queued again; everything offline.
enum class Pull { None, Files, All };

// The engine's side of an output: the mix, one frame after another, counted
// from the output's start.
class Mixer {
public:
    // Mixes the next `frames` stereo frames into out. `played` frames of the
    // output have been heard so far.
    virtual void render(float* out, uint32_t frames, uint64_t played, Pull pull) = 0;
    // The next frame rendered is `frame` again: what was rendered from there
    // on is dropped, and each channel goes back to what it gave that frame.
    // A frame past what was rendered skips ahead to it.
    // kNow: the next frame stays as it is; the channels' effects go back to
    // it all the same.
    static constexpr uint64_t kNow = UINT64_MAX;
    virtual void rewind(uint64_t frame) = 0;
    virtual uint64_t rendered() = 0;  // the index of the next frame to render

protected:
    ~Mixer() = default;
};

// Where the mix goes: 32-bit float stereo at rate(). An output may hold what
// it has taken from the mix for a while before it is heard (queueFrames());
// after a change rewrite() replaces that with a new rendering, so the change
// is heard at once.
class Output {
public:
    virtual ~Output() = default;
    // Starts paused. bufferMs: how much sound it should hold (0: its own
    // choice). Returns an error code.
    virtual int open(const char* driver, uint32_t freq, uint32_t bufferMs, Mixer& mixer) = 0;
    virtual void close() = 0;
    virtual void pause(bool paused) = 0;
    virtual uint32_t rate() const = 0;
    virtual uint32_t latencyMs() const = 0;
    virtual size_t queueFrames() const = 0;  // the most frames taken from the mix but not yet heard
    virtual std::string driver() const = 0;
    // Frames heard so far. Never on the output's own thread.
    virtual uint64_t played() = 0;
    // Drops what is queued past the frames about to be heard and renders it
    // again. Never on the output's own thread.
    virtual void rewrite() = 0;
};

}  // namespace audio::detail
