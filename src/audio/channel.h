#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/engine.h"
#include "audio/fx/effect.h"
#include "audio/output.h"
#include "audio/resampler.h"
#include "audio/source.h"

namespace audio::detail {

class Clock {
public:
    virtual ~Clock() = default;
    virtual double now() const = 0;  // seconds, monotonic
};

struct ChannelSetup {
    uint32_t devRate = 44100;
    uint32_t bufferMs = 500;
    uint32_t netBufferMs = 5000;
    uint32_t netPrebufPercent = 75;
    // The most frames the output holds between what it has taken from the
    // mix and what is heard: the channel keeps that much behind its playing
    // position, so that the output can take it again after a change.
    size_t queueFrames = 0;
    bool logVolume = false, logPan = false;
    const Clock* clock = nullptr;
};

enum class Kind { Stream, Music };

// One playing (or playable) stream: source → ring of device-rate frames →
// effects and DSP → mixer → the output's queue → heard.
//
// The ring keeps the decoded frames as they came (dry) and, beside them, the
// same frames after the effects (wet). The effects run just ahead of what the
// mixer takes, and the mixer notes which output frames each of its blocks
// went to. After a change the output drops what it holds queued past a point
// and has it mixed again (rewind): the channel then goes back to the ring
// frame that went to that output frame; after a change of the effects it also
// loads the effects' state saved at or before that frame and runs them again
// from the dry frames. So a change is heard at once however much the output
// holds, and each frame still goes through the effects once per rendering.
// Three parties touch it:
//  - the caller's thread (the Engine's API, and renders after a change),
//  - the producer: its feeder thread, or the offline Render call,
//  - the mixer: the output's thread, or the offline Render call.
class Channel {
public:
    Channel(Handle h, Kind kind, std::unique_ptr<Source> src, uint32_t flags, const ChannelSetup& setup,
            std::string filename, std::shared_ptr<std::atomic<bool>> abort);
    ~Channel();  // stops and joins the feeder

    Handle handle() const { return handle_; }
    Kind kind() const { return kind_; }
    const Source& source() const { return *src_; }

    // Caller's thread.
    void play(bool restart, bool threaded);
    void pause();
    void stop();
    uint32_t activity();
    bool ended() const { return ended_; }
    bool autoFree() const { return flags_ & STREAM_AUTOFREE; }
    int64_t lengthFrames() const { return length_; }
    int64_t positionFrames(bool decode) const { return decode ? decPos_.load() : heard_.load(); }
    int setPosition(int64_t frame);  // an error code
    uint32_t bytesPerFrame() const { return src_->info().chans * 4; }
    uint32_t rate() const { return src_->info().rate; }
    uint32_t flags() const { return flags_; }
    uint32_t setFlags(uint32_t flags, uint32_t mask);
    void info(ChannelInfo& out) const;

    int setAttribute(uint32_t attrib, float value);
    int getAttribute(uint32_t attrib, float& value);
    int slideAttribute(uint32_t attrib, float value, uint32_t ms);
    bool sliding(uint32_t attrib);

    const char* tags(uint32_t type);
    int64_t filePosition(uint32_t mode);
    // Frames from the heard position forward, without consuming; the rest is zeros.
    size_t peek(float* out, size_t frames);
    size_t buffered();            // frames from the heard position to the end of what is decoded
    void prefill(size_t frames);  // producer side: decodes until `frames` are ahead of the mixer or the end

    Handle addEffect(Handle h, std::unique_ptr<Effect> fx, int priority);
    Handle addDsp(Handle h, DspProc proc, void* user, int priority);
    bool remove(Handle item);
    template <class F>
    bool withEffect(Handle fx, F&& f) {
        std::lock_guard lock(chainMu_);
        for (auto& it : chain_)
            if (it.handle == fx && it.fx) {
                f(*it.fx);
                return true;
            }
        return false;
    }
    // The next rewind runs the effects again from the state saved before its
    // point; `fresh` starts that one effect from empty lines there instead.
    void effectsChanged(Handle fresh = 0);

    // Producer: decodes one block into the ring. False when nothing could be
    // produced now (ring full, end of stream, or the source failed).
    bool produce();
    // Mixer: adds up to `frames` stereo frames to out with volume and pan
    // ramped from time t0 to t1 (when they will be heard); they go to the
    // output frames from `outAt` on.
    void mix(float* out, size_t frames, double t0, double t1, Pull pull, uint64_t outAt);
    // Mixer: output frames from `outAt` on will be mixed again.
    void rewind(uint64_t outAt);
    // Output frames before `played` have been heard: moves the position, and
    // ends the channel once its last frame has been heard.
    void heardUpTo(uint64_t played);
    bool playing() const { return state_ == State::Playing && !ended_; }

private:
    enum class State { Stopped, Playing, Paused };
    struct Slide {
        bool on = false, log = false, stopAtEnd = false;
        float from = 0, to = 0;
        double t0 = 0, dur = 0;
    };
    // Ring positions count frames since the channel was made; a frame's slot is its position modulo cap_.
    struct Segment {  // decoded frames [ring, ring + dev) came from source frames [src, src + srcN)
        uint64_t ring;
        size_t dev;
        int64_t src, srcN;
    };
    struct Mark {  // ring frames [ring, ring + n) went to output frames [out, out + n)
        uint64_t out, ring;
        size_t n;
    };
    struct Snapshot {  // the effects' state before ring frame `pos`: per effect, its handle, size and state
        uint64_t pos = 0;
        std::vector<unsigned char> bytes;
    };
    struct ChainItem {
        Handle handle;
        int priority;
        uint64_t seq;
        std::unique_ptr<Effect> fx;
        DspProc proc = nullptr;
        void* user = nullptr;
        bool fresh = false;  // starts from empty lines at the next rewind
    };

    // The value of a slide at `now` without ending it: the mixer renders ahead of the clock.
    static float valueOf(const Slide& s, float v, double now, bool& ended);
    float valueAt(Slide& s, float& v, double now);                   // needs attrMu_: ends a slide that is over
    void gains(double now, float& l, float& r);                      // needs attrMu_
    void gainsAhead(double now, float& l, float& r, bool& stopped);  // needs attrMu_; changes nothing
    void flushRing();                                                // needs ringMu_
    void runChain(uint64_t upto);  // needs ringMu_: the chain over the dry frames up to `upto`
    void saveChain(uint64_t pos);  // needs ringMu_ and chainMu_
    void loadChain(uint64_t at);   // needs ringMu_: back to the state saved at or before ring frame `at`
    uint64_t floor() const;        // needs ringMu_: the oldest frame still needed
    void startFeeder();
    void stopFeeder();
    void feederLoop();
    void wakeFeeder();
    void insert(ChainItem item);

    const Handle handle_;
    const Kind kind_;
    const ChannelSetup setup_;
    const std::string filename_;
    std::shared_ptr<std::atomic<bool>> abort_;

    std::atomic<uint32_t> flags_;
    std::atomic<State> state_{State::Stopped};
    std::atomic<bool> ended_{false};
    std::atomic<bool> stalled_{false};
    std::atomic<bool> fxChanged_{false};
    std::atomic<int64_t> length_{-1};
    std::atomic<int64_t> decPos_{0};
    std::atomic<int64_t> heard_{0};

    // decMu_: the source, the resampler, srcEof_ and the block buffers.
    std::mutex decMu_;
    std::unique_ptr<Source> src_;
    Resampler resampler_;
    bool srcEof_ = false;
    std::vector<float> block_, out_;

    // chainMu_: the effect and DSP list.
    std::mutex chainMu_;
    std::vector<ChainItem> chain_;
    uint64_t seq_ = 0;

    // ringMu_: the ring, its positions, segments, marks, snapshots and ringEof_.
    std::mutex ringMu_;
    std::vector<float> dry_, wet_;
    size_t cap_ = 0;
    uint64_t heardR_ = 0;  // the ring frame being heard
    uint64_t read_ = 0;    // the next ring frame for the mixer
    uint64_t fx_ = 0;      // wet_ holds the frames before this one
    uint64_t end_ = 0;     // decoded up to here
    uint64_t played_ = 0;  // the latest output frame reported heard
    size_t targetFrames_ = 0, prebufFrames_ = 0, maxBlockOut_ = 0;
    std::deque<Segment> segments_;
    std::deque<Mark> marks_;
    std::deque<Snapshot> snaps_;
    std::vector<Snapshot> spareSnaps_;
    bool ringEof_ = false;
    bool refilling_ = false;       // a file source tops up from half full to full in one go
    size_t wakeBelow_ = SIZE_MAX;  // the mixer wakes the decoder at this fill or below

    // attrMu_: volume, pan, buffer length and their slides.
    std::mutex attrMu_;
    float vol_ = 1, pan_ = 0, bufferSec_ = 0;
    Slide volSlide_, panSlide_;

    // tagMu_: the strings handed out by tags(): HTTP, ICY, META, module name.
    std::mutex tagMu_;
    std::string tagOut_[4];

    std::mutex feedMu_;
    std::condition_variable feedCv_;
    bool quit_ = false, wake_ = false;
    std::thread feeder_;
};

}  // namespace audio::detail
