#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "audio/output.h"

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;

namespace audio::detail {

// The sound server's own protocol (PulseAudio, or PipeWire through its
// PulseAudio service), with a large buffer: the server then wakes a few
// times a second for this stream instead of every few milliseconds. What
// the buffer holds is rewritten after a change (Output::rewrite), and the
// server's clock tells what is being heard.
class PulseOutput final : public Output {
public:
    ~PulseOutput() override;
    // driver is ignored; fails (ERROR_DRIVER) when no server answers.
    int open(const char* driver, uint32_t freq, uint32_t bufferMs, Mixer& mixer) override;
    void close() override;
    void pause(bool paused) override;
    uint32_t rate() const override { return rate_; }
    uint32_t latencyMs() const override { return latencyMs_; }
    size_t queueFrames() const override { return queue_; }
    std::string driver() const override { return "pulseaudio"; }
    uint64_t played() override;
    void rewrite() override;

private:
    static void onContextState(pa_context* c, void* user);
    static void onStreamState(pa_stream* s, void* user);
    static void onWrite(pa_stream* s, size_t bytes, void* user);
    uint64_t playedLocked();
    void fill(size_t bytes);  // on the mainloop's thread

    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    Mixer* mixer_ = nullptr;
    uint32_t rate_ = 0, latencyMs_ = 0;
    size_t queue_ = 0, margin_ = 0;
    uint64_t played_ = 0;
    std::vector<float> buf_;
};

}  // namespace audio::detail
