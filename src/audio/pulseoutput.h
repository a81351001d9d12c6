#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <pulse/def.h>

#include "audio/output.h"

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;
struct pa_time_event;
struct pa_mainloop_api;

namespace audio::detail {

// The sound server's own protocol (PulseAudio, or PipeWire through its
// PulseAudio service), with a large buffer: the server then wakes a few
// times a second for this stream instead of every few milliseconds. What
// the buffer holds is rewritten after a change (Output::rewrite), and the
// server's clock tells what is being heard.
//
// When the server goes away (killed, restarted) the output keeps trying to
// connect again, at growing intervals, on its own main loop's thread; once
// it is back a new stream goes on from what had been heard, paused if the
// output was. The position stands still meanwhile.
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
    // Whether the stream is up: false while the server is away.
    bool connected();

private:
    static void onContextState(pa_context* c, void* user);
    static void onStreamState(pa_stream* s, void* user);
    static void onWrite(pa_stream* s, size_t bytes, void* user);
    static void onRetry(pa_mainloop_api* api, pa_time_event* e, const struct timeval* tv, void* user);
    uint64_t playedLocked();
    bool connectStream(uint32_t freq, bool fixRate);
    void dropConnection();
    // On the mainloop's thread:
    void fill(size_t bytes);
    void contextChanged();
    void streamChanged();
    void lost();
    void retryLater();
    void reconnect();

    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    pa_time_event* retry_ = nullptr;
    Mixer* mixer_ = nullptr;
    uint32_t rate_ = 0, latencyMs_ = 0;
    size_t queue_ = 0, margin_ = 0;
    pa_buffer_attr attr_{};
    // The rest is guarded by the mainloop's lock.
    uint64_t played_ = 0;
    uint64_t origin_ = 0;   // the mix's frame at the start of the current stream
    bool running_ = false;  // opened: a lost server is reconnected
    bool live_ = false;     // the stream is ready and plays
    bool paused_ = true;
    bool retryPending_ = false;
    uint64_t backoffUs_ = 0;
    std::vector<float> buf_;
};

}  // namespace audio::detail
