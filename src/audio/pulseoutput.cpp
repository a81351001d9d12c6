#include "audio/pulseoutput.h"

#include <algorithm>

#include <pulse/pulseaudio.h>

#include "audio/constants.h"
#include "common/log.h"

namespace audio::detail {

namespace {

constexpr uint32_t kDefaultBufferMs = 500;
// What is about to be heard when a change comes stays as it is: the request
// has to reach the server, and the server has to take back what it mixed.
constexpr uint32_t kRewriteMarginMs = 20;
// Waits before connecting again to a lost server, doubled each time up to the last.
constexpr uint64_t kFirstRetryUs = 500'000, kLastRetryUs = 4'000'000;

class Locked {
public:
    explicit Locked(pa_threaded_mainloop* l) : l_(l) { pa_threaded_mainloop_lock(l_); }
    ~Locked() { pa_threaded_mainloop_unlock(l_); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    pa_threaded_mainloop* l_;
};

}  // namespace

PulseOutput::~PulseOutput() { close(); }

void PulseOutput::onContextState(pa_context* c, void* user) {
    auto* self = static_cast<PulseOutput*>(user);
    if (c == self->context_ && self->running_) self->contextChanged();
    pa_threaded_mainloop_signal(self->loop_, 0);
}

void PulseOutput::onStreamState(pa_stream* s, void* user) {
    auto* self = static_cast<PulseOutput*>(user);
    if (s == self->stream_ && self->running_) self->streamChanged();
    pa_threaded_mainloop_signal(self->loop_, 0);
}

void PulseOutput::onWrite(pa_stream* s, size_t bytes, void* user) {
    auto* self = static_cast<PulseOutput*>(user);
    // Requests come only once the stream is ready, and after its state callback.
    if (s == self->stream_) self->fill(bytes);
}

void PulseOutput::onRetry(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* user) {
    auto* self = static_cast<PulseOutput*>(user);
    self->retryPending_ = false;
    self->reconnect();
}

bool PulseOutput::connectStream(uint32_t freq, bool fixRate) {
    pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, freq, 2};
    pa_channel_map map;
    pa_channel_map_init_stereo(&map);
    stream_ = pa_stream_new(context_, "Music", &spec, &map);
    if (!stream_) return false;
    pa_stream_set_state_callback(stream_, &PulseOutput::onStreamState, this);
    pa_stream_set_write_callback(stream_, &PulseOutput::onWrite, this);
    auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_INTERPOLATE_TIMING |
                                                PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_ADJUST_LATENCY);
    if (fixRate) flags = static_cast<pa_stream_flags_t>(flags | PA_STREAM_FIX_RATE);
    return pa_stream_connect_playback(stream_, nullptr, &attr_, flags, nullptr, nullptr) >= 0;
}

void PulseOutput::dropConnection() {
    if (stream_) {
        pa_stream_set_write_callback(stream_, nullptr, nullptr);
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream_))) pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
        stream_ = nullptr;
    }
    if (context_) {
        pa_context_set_state_callback(context_, nullptr, nullptr);
        if (PA_CONTEXT_IS_GOOD(pa_context_get_state(context_))) pa_context_disconnect(context_);
        pa_context_unref(context_);
        context_ = nullptr;
    }
    live_ = false;
}

int PulseOutput::open(const char* /*driver*/, uint32_t freq, uint32_t bufferMs, Mixer& mixer) {
    close();
    mixer_ = &mixer;
    if (bufferMs == 0) bufferMs = kDefaultBufferMs;
    loop_ = pa_threaded_mainloop_new();
    if (!loop_) return ERROR_DRIVER;
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Orvelin");
    if (!context_) {
        close();
        return ERROR_DRIVER;
    }
    pa_context_set_state_callback(context_, &PulseOutput::onContextState, this);
    bool ready = false;
    {
        Locked lock(loop_);
        if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0 &&
            pa_threaded_mainloop_start(loop_) >= 0) {
            for (;;) {
                pa_context_state_t st = pa_context_get_state(context_);
                if (st == PA_CONTEXT_READY) {
                    ready = true;
                    break;
                }
                if (!PA_CONTEXT_IS_GOOD(st)) break;
                pa_threaded_mainloop_wait(loop_);
            }
        }
        if (ready) {
            const size_t bpf = 8;
            const uint32_t r = freq ? freq : 44100;
            attr_.maxlength = static_cast<uint32_t>(-1);
            attr_.tlength = static_cast<uint32_t>(uint64_t{bufferMs} * r / 1000 * bpf);
            // Asked for a quarter of the buffer at a time: few wake-ups, and the
            // server keeps a good part of it in its own queue.
            attr_.minreq = attr_.tlength / 4;
            attr_.prebuf = static_cast<uint32_t>(-1);
            attr_.fragsize = static_cast<uint32_t>(-1);
            // The sink's own rate, as the device library's output takes it: one resampling, ours.
            ready = connectStream(r, true);
            while (ready) {
                pa_stream_state_t st = pa_stream_get_state(stream_);
                if (st == PA_STREAM_READY) break;
                if (!PA_STREAM_IS_GOOD(st)) ready = false;
                else pa_threaded_mainloop_wait(loop_);
            }
        }
        if (ready) {
            rate_ = pa_stream_get_sample_spec(stream_)->rate;
            const pa_buffer_attr* got = pa_stream_get_buffer_attr(stream_);
            const size_t tlength = got ? got->tlength / 8 : uint64_t{bufferMs} * rate_ / 1000;
            const size_t minreq = got ? got->minreq / 8 : tlength / 4;
            // The server asks for at most what is missing from tlength, in
            // steps of at least minreq; keep room for twice that.
            queue_ = 2 * (tlength + minreq);
            latencyMs_ = static_cast<uint32_t>(uint64_t{tlength} * 1000 / rate_);
            margin_ = static_cast<size_t>(uint64_t{kRewriteMarginMs} * rate_ / 1000);
            // A stream made again later asks for the same buffer at the rate the engine mixes at.
            attr_.tlength = static_cast<uint32_t>(uint64_t{bufferMs} * rate_ / 1000 * 8);
            attr_.minreq = attr_.tlength / 4;
            backoffUs_ = kFirstRetryUs;
            live_ = running_ = true;
        }
    }
    if (!ready) {
        const char* why = context_ ? pa_strerror(pa_context_errno(context_)) : "no main loop";
        common::log::info("audio.output", "no sound server: ", why);
        close();
        return ERROR_DRIVER;
    }
    return ERROR_OK;
}

void PulseOutput::close() {
    // Once the loop has stopped no callback runs: a pending retry is simply dropped.
    if (loop_) pa_threaded_mainloop_stop(loop_);
    if (retry_) {
        pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop_);
        api->time_free(retry_);
        retry_ = nullptr;
    }
    dropConnection();
    if (loop_) {
        pa_threaded_mainloop_free(loop_);
        loop_ = nullptr;
    }
    rate_ = 0;
    played_ = 0;
    origin_ = 0;
    running_ = live_ = retryPending_ = false;
    paused_ = true;
}

void PulseOutput::contextChanged() {
    const pa_context_state_t st = pa_context_get_state(context_);
    if (st == PA_CONTEXT_READY && !stream_) {
        // Same rate as before, whatever the new sink's: the engine mixes at it.
        if (!connectStream(rate_, false)) lost();
    } else if (!PA_CONTEXT_IS_GOOD(st)) {
        lost();
    }
}

void PulseOutput::streamChanged() {
    const pa_stream_state_t st = pa_stream_get_state(stream_);
    if (st == PA_STREAM_READY && !live_) {
        // The new stream starts where the mix is now: lost() took it back to
        // what had been heard.
        origin_ = std::max(mixer_->rendered(), played_);
        mixer_->rewind(origin_);
        live_ = true;
        backoffUs_ = kFirstRetryUs;
        pa_operation* op = paused_ ? nullptr : pa_stream_cork(stream_, 0, nullptr, nullptr);
        if (op) pa_operation_unref(op);
        // Rare, and no sound flows through this thread until the write requests start.
        common::log::info("audio.output", "sound server back");
    } else if (!PA_STREAM_IS_GOOD(st)) {
        lost();
    }
}

void PulseOutput::lost() {
    if (live_) {
        live_ = false;
        // What the server held is gone: the mix goes back to what was heard.
        mixer_->rewind(played_);
        common::log::warn("audio.output", "sound server lost, connecting again");
    }
    retryLater();
}

void PulseOutput::retryLater() {
    if (retryPending_) return;
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop_);
    struct timeval tv;
    pa_gettimeofday(&tv);
    pa_timeval_add(&tv, backoffUs_);
    if (retry_) api->time_restart(retry_, &tv);
    else retry_ = api->time_new(api, &tv, &PulseOutput::onRetry, this);
    retryPending_ = retry_ != nullptr;
    backoffUs_ = std::min(backoffUs_ * 2, kLastRetryUs);
}

void PulseOutput::reconnect() {
    // The dead stream and context are released here, out of their own callbacks.
    dropConnection();
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Orvelin");
    if (!context_) {
        retryLater();
        return;
    }
    pa_context_set_state_callback(context_, &PulseOutput::onContextState, this);
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) retryLater();
}

void PulseOutput::pause(bool paused) {
    if (!loop_) return;
    Locked lock(loop_);
    paused_ = paused;
    if (!live_) return;
    if (pa_operation* op = pa_stream_cork(stream_, paused ? 1 : 0, nullptr, nullptr)) pa_operation_unref(op);
}

uint64_t PulseOutput::playedLocked() {
    pa_usec_t t = 0;
    if (live_ && pa_stream_get_time(stream_, &t) == 0)
        played_ = std::max<uint64_t>(played_, origin_ + t * rate_ / PA_USEC_PER_SEC);
    return played_;
}

uint64_t PulseOutput::played() {
    if (!loop_) return 0;
    Locked lock(loop_);
    return playedLocked();
}

bool PulseOutput::connected() {
    if (!loop_) return false;
    Locked lock(loop_);
    return live_;
}

void PulseOutput::fill(size_t bytes) {
    // After a gap (the machine too busy to answer in time) the server has
    // read past what it was given: go on from where it reads, since what is
    // written before that is dropped.
    uint64_t at = mixer_->rendered();
    const pa_timing_info* timing = pa_stream_get_timing_info(stream_);
    uint64_t reading = std::max(playedLocked(), origin_);
    if (timing && !timing->read_index_corrupt && timing->read_index > 0)
        reading = std::max<uint64_t>(reading, origin_ + static_cast<uint64_t>(timing->read_index) / 8);
    if (reading > at) {
        mixer_->rewind(reading);
        at = reading;
    }
    // The server may hand out less than it asks for at once: fill it all.
    while (bytes >= 8) {
        void* data = nullptr;
        size_t got = bytes;
        if (pa_stream_begin_write(stream_, &data, &got) < 0 || !data || got < 8) return;
        const size_t frames = std::min(bytes, got) / 8;
        mixer_->render(static_cast<float*>(data), static_cast<uint32_t>(frames), played_, Pull::None);
        if (pa_stream_write(stream_, data, frames * 8, nullptr, static_cast<int64_t>((at - origin_) * 8),
                            PA_SEEK_ABSOLUTE) < 0)
            return;
        at += frames;
        bytes -= frames * 8;
    }
}

void PulseOutput::rewrite() {
    if (!loop_) return;
    Locked lock(loop_);
    if (!live_) {  // nothing is held while the server is away
        mixer_->rewind(Mixer::kNow);
        return;
    }
    const uint64_t end = mixer_->rendered();
    const uint64_t from = playedLocked() + margin_;
    if (from >= end) {
        mixer_->rewind(Mixer::kNow);
        return;
    }
    mixer_->rewind(from);
    const size_t frames = static_cast<size_t>(end - from);
    buf_.resize(frames * 2);
    // Ends where the old rendering ended, so the server's count of what it asked for stays right.
    mixer_->render(buf_.data(), static_cast<uint32_t>(frames), played_, Pull::Files);
    pa_stream_write(stream_, buf_.data(), frames * 8, nullptr, static_cast<int64_t>((from - origin_) * 8),
                    PA_SEEK_ABSOLUTE);
}

}  // namespace audio::detail
