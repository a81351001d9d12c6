/*
 * Implements the Engine API on top of Channel. Engine::Impl holds the channel table, the config
 * map and the handle counter. It is also the clock the channels time their slides by and the Mixer
 * an output pulls from. Each creator builds a Source, and add wraps it in a Channel under a new
 * handle and appends it to mixList, which render walks block by block under mixMu. Calls that
 * change what is heard end with rewrite, so that what the output holds queued is mixed again.
 * Offline there is no output: Render pulls the mix, optionally through a queue of offlineQueue
 * frames, and the clock is the count of frames handed out.
 */
#include "audio/engine.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

#include "audio/channel.h"
#include "audio/deviceoutput.h"
#include "audio/families.h"
#include "audio/fft.h"
#include "audio/mediasource.h"
#include "audio/modulesource.h"
#include "audio/playlist.h"
#include "audio/pulseoutput.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
#include <libopenmpt/libopenmpt.h>
}

namespace audio {

using detail::Channel;

namespace {

// Thread-local, so each calling thread's ErrorGetCode sees the code of its own last call.
thread_local int lastError = ERROR_OK;

// Sets the thread's error code and passes value through, so each failure path is a single return
// expression.
template <class T>
T fail(int code, T value) {
    lastError = code;
    return value;
}

bool ok() {
    lastError = ERROR_OK;
    return true;
}

// The sound server's own protocol unless the device library's driver was
// chosen (SDL_AUDIODRIVER names another driver, as the tests' silent and
// disk drivers do) or ORVELIN_AUDIO_OUTPUT=sdl asks for the library.
bool serverOutputWanted() {
    // A non-empty ORVELIN_AUDIO_OUTPUT decides alone: any value but "sdl" picks the server.
    // Otherwise an unset or empty SDL_AUDIODRIVER, or one naming pulseaudio or pipewire, picks the
    // server, and any other driver name picks SDL.
    if (const char* forced = std::getenv("ORVELIN_AUDIO_OUTPUT"); forced && *forced)
        return std::strcmp(forced, "sdl") != 0;
    const char* sdl = std::getenv("SDL_AUDIODRIVER");
    return !sdl || !*sdl || std::strcmp(sdl, "pulseaudio") == 0 || std::strcmp(sdl, "pipewire") == 0;
}

// Splits a version packed one byte per part: 0x010203 gives "1.2.3".
std::string dotted(unsigned v) {
    return std::to_string(v >> 16) + "." + std::to_string((v >> 8) & 0xFF) + "." + std::to_string(v & 0xFF);
}

// Maps each parameter record to the effect class that keeps it and that class's type id; withFx
// compares the id before it casts.
template <class Rec>
struct EffectOf;
template <>
struct EffectOf<DX8Chorus> {
    using type = detail::Chorus;
    static constexpr int id = FX_DX8_CHORUS;
};
template <>
struct EffectOf<DX8Flanger> {
    using type = detail::Flanger;
    static constexpr int id = FX_DX8_FLANGER;
};
template <>
struct EffectOf<DX8Echo> {
    using type = detail::Echo;
    static constexpr int id = FX_DX8_ECHO;
};
template <>
struct EffectOf<DX8ParamEq> {
    using type = detail::ParamEq;
    static constexpr int id = FX_DX8_PARAMEQ;
};
template <>
struct EffectOf<DX8Reverb> {
    using type = detail::Reverb;
    static constexpr int id = FX_DX8_REVERB;
};

}  // namespace

class Engine::Impl : public detail::Clock, public detail::Mixer {
public:
    // Offline time is frames handed out divided by devRate, so 44100 frames at 44100 Hz reads as
    // 1.0 s. Otherwise it is the seconds since epoch, which Init resets.
    double now() const override {
        if (offline) return static_cast<double>(handedOut.load()) / devRate;
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - epoch).count();
    }

    // Mixer: on the output's thread, or on the caller's after a change.
    void render(float* out, uint32_t frames, uint64_t played, detail::Pull pull) override {
        // Zeroed first because each channel's mix adds into out rather than writing it.
        std::fill(out, out + size_t{frames} * 2, 0.0f);
        // Read once, before the lock, so every block is timed from the same base.
        const double base = now();
        std::lock_guard lock(mixMu);
        // In blocks, so that a rewind finds the effects' state saved close before its point.
        constexpr uint32_t kMixBlock = 1024;
        for (uint32_t done = 0; done < frames;) {
            const uint32_t n = std::min(kMixBlock, frames - done);
            // Slides follow the clock of what is heard: these frames will be heard this much later.
            const double t0 = base + static_cast<double>(written > played ? written - played : 0) / devRate;
            const double t1 = t0 + static_cast<double>(n) / devRate;
            // written goes in as outAt, so each channel marks which output frames this block went
            // to; a later rewind finds its ring frame through that mark.
            for (auto& c : mixList) c->mix(out + size_t{done} * 2, n, t0, t1, pull, written);
            written += n;
            done += n;
        }
        // Once all blocks are mixed, the channels learn what has been heard; a channel whose last
        // frame is before played ends here.
        for (auto& c : mixList) c->heardUpTo(played);
        for (uint32_t i = 0; i < frames * 2; ++i)  // the only place that clips
            out[i] = std::min(1.0f, std::max(-1.0f, out[i]));
    }

    void rewind(uint64_t frame) override {
        std::lock_guard lock(mixMu);
        // kNow means going back to what has been mixed so far: the channels rewind to written and
        // nothing is dropped.
        if (frame == kNow) frame = written;
        // Past what was mixed: the output skipped ahead, and the channels go on from where they are.
        for (auto& c : mixList) c->rewind(std::min(frame, written));
        // written follows the output's frame even past what was mixed, so the next block's outAt
        // matches where the output puts it.
        written = frame;
    }

    uint64_t rendered() override {
        std::lock_guard lock(mixMu);
        return written;
    }

    // Frames of the output heard so far.
    uint64_t played() {
        // Offline, the heard count is what was handed out, not what was written; the queue holds
        // the difference.
        if (offline) return handedOut.load();
        return out ? out->played() : 0;
    }

    // Brings a channel's heard position up to the output's, for a caller that reads it.
    void sync(Channel& c) {
        // Before Init there is no output to ask, so the channel's position is left as it is.
        if (initialized) c.heardUpTo(played());
    }

    // After a change that must be heard at once: what the output holds
    // queued past what is about to be heard is mixed again.
    void rewrite() {
        if (!initialized) return;
        if (!offline) {
            // A live output decides how far back it can drop, and calls rewind on this Mixer
            // itself.
            out->rewrite();
            return;
        }
        // Offline, the whole queue is dropped and mixing restarts at the first frame not yet
        // handed out; Render refills the queue on its next call.
        queued.clear();
        rewind(handedOut.load());
    }

    // Frames the output may hold between the mix and the ear, and the
    // history the effects keep for going back over them.
    size_t queueFrames() const { return offline ? offlineQueue : out->queueFrames(); }
    // The 16384 frames beyond the queue (about 0.37 s at 44.1 kHz) are the history ChannelSetFX
    // hands to makeEffect.
    size_t effectHistory() const { return queueFrames() + 16384; }

    std::shared_ptr<Channel> find(Handle h) {
        // Every lookup first drops ended auto-free channels, so their handles then fail with
        // ERROR_HANDLE.
        reap();
        auto it = channels.find(h);
        if (it == channels.end()) {
            lastError = ERROR_HANDLE;
            return nullptr;
        }
        return it->second;
    }

    // Channels created with STREAM_AUTOFREE go once they have stopped.
    void reap() {
        // Handles are collected first because erase changes the map being walked.
        std::vector<Handle> gone;
        for (auto& [h, c] : channels)
            if (c->autoFree() && c->ended()) gone.push_back(h);
        for (Handle h : gone) erase(h);
    }

    void erase(Handle h) {
        auto it = channels.find(h);
        if (it == channels.end()) return;
        // Held here so the channel is destroyed at the reset below, once it has left both channels
        // and mixList.
        std::shared_ptr<Channel> c = it->second;
        channels.erase(it);
        {
            std::lock_guard lock(mixMu);
            // Under mixMu, so a render in progress finishes with this channel before it leaves the
            // list.
            mixList.erase(std::remove(mixList.begin(), mixList.end(), c), mixList.end());
        }
        // Every effect or DSP handle that belongs to this channel goes with it.
        for (auto o = owner.begin(); o != owner.end();) o = o->second == h ? owner.erase(o) : std::next(o);
        // Read before the reset: only a channel being heard leaves sound in the output's queue
        // that must be mixed again.
        const bool heard = c->playing();
        c.reset();  // joins the feeder outside every engine lock
        if (heard) rewrite();
    }

    Handle add(detail::Kind kind, std::unique_ptr<detail::Source> src, uint32_t flags, const std::string& name,
               std::shared_ptr<std::atomic<bool>> abort, Handle plugin) {
        // Each channel keeps its own copy of the config as it is now, so later SetConfig calls do
        // not reach channels already made.
        detail::ChannelSetup s;
        s.devRate = devRate;
        s.bufferMs = config[CONFIG_BUFFER];
        s.netBufferMs = config[CONFIG_NET_BUFFER];
        s.netPrebufPercent = config[CONFIG_NET_PREBUF];
        s.logVolume = config[CONFIG_CURVE_VOL] != 0;
        s.logPan = config[CONFIG_CURVE_PAN] != 0;
        s.queueFrames = queueFrames();
        s.clock = this;
        // Channels, effects, DSPs and plugins draw from one counter that starts at 1, which leaves
        // 0 for failure.
        Handle h = next++;
        auto c = std::make_shared<Channel>(h, kind, std::move(src), flags, s, name, std::move(abort));
        channels[h] = c;
        plugins_of[h] = plugin;
        {
            std::lock_guard lock(mixMu);
            // The channel joins mixList at once; whether it sounds depends on its own state, which
            // play sets.
            mixList.push_back(c);
        }
        lastError = ERROR_OK;
        return h;
    }

    Handle openMedia(detail::MediaOpen how, uint32_t flags, Handle plugin) {
        if (!initialized) return fail(ERROR_INIT, Handle{0});
        // The abort flag is shared: the source reaches it through how.abort, and the channel keeps
        // the owning pointer.
        auto abort = std::make_shared<std::atomic<bool>>(false);
        how.abort = abort.get();
        int err = ERROR_UNKNOWN;
        auto src = detail::MediaSource::open(how, err);
        if (!src) return fail(err, Handle{0});
        return add(detail::Kind::Stream, std::move(src), flags, how.url, std::move(abort), plugin);
    }

    // Returns once a mix in progress has finished, so a channel just paused or
    // stopped no longer moves when the call returns.
    void waitForMixer() { std::lock_guard lock(mixMu); }

    bool pauseOutput(bool paused) {
        if (!initialized) return fail(ERROR_INIT, false);
        // out is null offline, so only devicePaused changes there; ChannelPlay and ChannelIsActive
        // read it.
        if (out) out->pause(paused);
        devicePaused = paused;
        return ok();
    }

    // Runs f on the effect `fx` as the class that keeps records of type Rec.
    template <class Rec, class F>
    bool withFx(Handle fx, F&& f) {
        using Of = EffectOf<Rec>;
        auto o = owner.find(fx);
        if (o == owner.end()) return fail(ERROR_HANDLE, false);
        auto c = find(o->second);
        if (!c) return false;
        bool typed = false;
        bool found = c->withEffect(fx, [&](detail::Effect& e) {
            // An effect of another type leaves typed false, and the call fails with ERROR_ILLPARAM
            // instead of casting.
            if (e.type() != Of::id) return;
            typed = true;
            f(static_cast<typename Of::type&>(e));
        });
        if (!found) return fail(ERROR_HANDLE, false);
        return typed ? ok() : fail(ERROR_ILLPARAM, false);
    }
    template <class Rec>
    bool getFx(Handle fx, Rec& out) {
        return withFx<Rec>(fx, [&](auto& e) { out = e.get(); });
    }
    template <class Rec>
    bool setFx(Handle fx, const Rec& in) {
        if (!withFx<Rec>(fx, [&](auto& e) { e.set(in); })) return false;
        // New parameters also make the effects run again over what the output holds, from their
        // saved state (fresh false).
        effectsChanged(fx, false);
        return true;
    }
    // The effects of fx's channel run again over what the output holds.
    void effectsChanged(Handle fx, bool fresh) {
        auto o = owner.find(fx);
        if (o == owner.end()) return;
        auto it = channels.find(o->second);
        if (it == channels.end()) return;
        // fresh passes the effect's own handle so that only this effect restarts from empty lines;
        // 0 keeps every effect's saved state.
        it->second->effectsChanged(fresh ? fx : 0);
        rewrite();
    }

    bool initialized = false;
    bool offline = false;
    std::string caFile;
    bool devicePaused = false;
    int device = 0;
    uint32_t devRate = 44100;
    std::chrono::steady_clock::time_point epoch = std::chrono::steady_clock::now();
    std::atomic<uint64_t> handedOut{0};  // offline: frames handed to Render's caller, the clock
    uint64_t written = 0;                // frames mixed (mixMu)
    std::unique_ptr<detail::Output> out;
    // Offline with a device buffer: frames mixed and not yet handed out.
    size_t offlineQueue = 0;
    std::vector<float> queued;

    // SetConfig and GetConfig accept only the keys present here, so this map is both the defaults
    // and the list of options.
    std::map<uint32_t, uint32_t> config = {
        {CONFIG_BUFFER, 500},     {CONFIG_UPDATEPERIOD, 100},  {CONFIG_CURVE_VOL, 0},     {CONFIG_CURVE_PAN, 0},
        {CONFIG_FLOATDSP, 0},     {CONFIG_NET_TIMEOUT, 5000},  {CONFIG_NET_BUFFER, 5000}, {CONFIG_NET_PREBUF, 75},
        {CONFIG_NET_PLAYLIST, 0}, {CONFIG_NET_READTIMEOUT, 0}, {CONFIG_DEV_BUFFER, 0},
    };

    Handle next = 1;
    std::map<Handle, std::shared_ptr<Channel>> channels;  // caller's thread only
    std::map<Handle, Handle> owner;                       // effect or DSP handle → its channel
    std::map<Handle, Handle> plugins_of;                  // channel → the add-on that decodes it
    std::map<Handle, AddOn> plugins;                      // loaded add-ons
    std::set<AddOn> coreFamilies;                         // families StreamCreateFile takes as well
    mutable std::mutex familiesMu;                        // coreFamilies, which the length queries read on any thread
    Engine::LengthProvider lengths;                       // guarded by familiesMu as well
    std::map<size_t, std::unique_ptr<detail::Fft>> ffts;
    std::vector<float> peekBuffer;

    // mixMu protects mixList, which the mixer walks.
    std::mutex mixMu;
    std::vector<std::shared_ptr<Channel>> mixList;
};

Engine::Engine() : d(std::make_unique<Impl>()) {}
Engine::~Engine() { Free(); }

uint32_t Engine::GetVersion() { return kVersion; }
int Engine::ErrorGetCode() { return lastError; }

bool Engine::Init(int device, uint32_t freq, uint32_t /*flags*/) {
    if (d->initialized) return fail(ERROR_ALREADY, false);
    // Only DEVICE_OFFLINE (−2) up to 1 pass; anything else fails with ERROR_DEVICE.
    if (device < DEVICE_OFFLINE || device > 1) return fail(ERROR_DEVICE, false);
    // Decoder warnings about damaged input are expected; the result codes say enough.
    av_log_set_level(AV_LOG_FATAL);
    // Rates outside 8–192 kHz fall back to 44100; a live output may still replace the rate below.
    d->devRate = freq >= 8000 && freq <= 192000 ? freq : 44100;
    d->offline = device == DEVICE_OFFLINE;
    d->device = device;
    // The counters and the epoch restart, so an Init after Free begins at output frame 0 and clock
    // 0.
    d->handedOut = 0;
    d->written = 0;
    d->queued.clear();
    d->epoch = std::chrono::steady_clock::now();
    const uint32_t bufferMs = d->config[CONFIG_DEV_BUFFER];
    // CONFIG_DEV_BUFFER in ms becomes frames: 100 ms at 48000 Hz is 4800 frames.
    d->offlineQueue = d->offline ? static_cast<size_t>(uint64_t{bufferMs} * d->devRate / 1000) : 0;
    if (!d->offline) {
        int err = ERROR_DEVICE;
        // The sound server is tried only for the default device. If it fails or isn't wanted, SDL
        // opens instead, with its silent "dummy" driver for DEVICE_NOSOUND.
        if (device == DEVICE_DEFAULT && serverOutputWanted()) {
            d->out = std::make_unique<detail::PulseOutput>();
            err = d->out->open(nullptr, d->devRate, bufferMs, *d);
        }
        if (err != ERROR_OK) {
            d->out = std::make_unique<detail::DeviceOutput>();
            err = d->out->open(device == DEVICE_NOSOUND ? "dummy" : nullptr, d->devRate, bufferMs, *d);
        }
        if (err != ERROR_OK) {
            d->out.reset();
            return fail(err, false);
        }
        d->devRate = d->out->rate();  // before the first render reads it
        // Unpausing starts the output pulling render.
        d->out->pause(false);
    }
    d->initialized = true;
    return ok();
}

bool Engine::Free() {
    if (!d->initialized) return fail(ERROR_INIT, false);
    if (d->out) d->out->close();
    d->initialized = false;  // nothing to rewrite as the channels go
    while (!d->channels.empty()) d->erase(d->channels.begin()->first);
    d->out.reset();
    d->plugins.clear();
    std::lock_guard lock(d->familiesMu);
    d->coreFamilies.clear();
    return ok();
}

bool Engine::Start() { return d->pauseOutput(false); }

bool Engine::Stop() {
    if (!d->initialized) return fail(ERROR_INIT, false);
    for (auto& [h, c] : d->channels) c->stop();
    d->rewrite();
    return ok();
}

bool Engine::Pause() { return d->pauseOutput(true); }

bool Engine::SetConfig(uint32_t option, uint32_t value) {
    auto it = d->config.find(option);
    if (it == d->config.end()) return fail(ERROR_ILLTYPE, false);
    // Out-of-range values are clamped, not refused: 2 becomes 10 and 9000 becomes 5000.
    if (option == CONFIG_BUFFER) value = std::clamp<uint32_t>(value, 10, 5000);
    if (option == CONFIG_NET_BUFFER) value = std::clamp<uint32_t>(value, 100, 60000);
    if (option == CONFIG_DEV_BUFFER) value = std::min<uint32_t>(value, 5000);
    it->second = value;
    return ok();
}

bool Engine::SetConfigPtr(uint32_t option, const char* value) {
    if (option != CONFIG_NET_CAFILE) return fail(ERROR_ILLTYPE, false);
    d->caFile = value ? value : "";
    return ok();
}

uint32_t Engine::GetConfig(uint32_t option) const {
    auto it = d->config.find(option);
    if (it == d->config.end()) return fail(ERROR_ILLTYPE, ~0u);
    lastError = ERROR_OK;
    return it->second;
}

bool Engine::GetInfo(Info& info) const {
    if (!d->initialized) return fail(ERROR_INIT, false);
    info = Info{};
    info.freq = d->devRate;
    // Offline latency is the queue in ms: 4800 frames at 48000 Hz gives 100.
    info.minbuf = info.latency =
        d->offline ? static_cast<uint32_t>(d->offlineQueue * 1000 / d->devRate) : d->out->latencyMs();
    return ok();
}

bool Engine::GetDeviceInfo(int device, DeviceInfo& info) const {
    info = DeviceInfo{};
    // Only indexes 0 and 1 exist; the 4 bit is set on whichever one Init opened.
    if (device == 0) {
        info.name = "No sound";
        info.driver = "dummy";
        info.flags = 1 | (d->initialized && d->device == 0 ? 4 : 0);
        return ok();
    }
    if (device == 1) {
        info.name = "Default";
        info.driver = d->initialized && d->device == DEVICE_DEFAULT && d->out ? d->out->driver() : "";
        info.flags = 1 | 2 | (d->initialized && d->device != 0 && !d->offline ? 4 : 0);
        return ok();
    }
    return fail(ERROR_DEVICE, false);
}

namespace {
// extra is copied into the closure, so a later PluginLoad or PluginFree does not change what an
// already-opened source accepts.
detail::MediaOpen coreOpen(const std::string& path, std::set<AddOn> extra) {
    detail::MediaOpen how;
    how.url = path;
    how.accepts = [extra = std::move(extra)](const std::string& dm, const std::string& codec) {
        if (detail::coreAccepts(dm, codec)) return true;
        for (AddOn a : extra)
            if (detail::findFamily(a)->accepts(dm, codec)) return true;
        return false;
    };
    return how;
}
}  // namespace

Handle Engine::StreamCreateFile(const std::string& path, QWord offset, QWord length, uint32_t flags) {
    // familiesMu is held only while copying coreFamilies and the length provider, and is released
    // before the open, which may take long.
    std::unique_lock lock(d->familiesMu);
    detail::MediaOpen how = coreOpen(path, d->coreFamilies);
    how.exactLength = d->lengths;
    lock.unlock();
    how.offset = offset;
    how.length = length;
    return d->openMedia(std::move(how), flags, 0);
}

void Engine::SetLengthProvider(LengthProvider provider) {
    std::lock_guard lock(d->familiesMu);
    d->lengths = std::move(provider);
}

bool Engine::StreamFileLength(const std::string& path, double& seconds) {
    seconds = -1;
    if (!d->initialized) return fail(ERROR_INIT, false);
    std::unique_lock lock(d->familiesMu);
    detail::MediaOpen how = coreOpen(path, d->coreFamilies);
    how.exactLength = d->lengths;
    lock.unlock();
    how.lengthOnly = true;
    int err = ERROR_UNKNOWN;
    auto src = detail::MediaSource::open(how, err);
    if (!src) return fail(err, false);
    // Length in source frames over the source rate; an unknown length still succeeds, with −1
    // seconds.
    if (src->length() >= 0) seconds = static_cast<double>(src->length()) / src->info().rate;
    return ok();
}

bool Engine::MusicFileLength(const std::string& path, uint32_t freq, double& seconds) {
    seconds = -1;
    if (!d->initialized) return fail(ERROR_INIT, false);
    uint32_t rate = freq >= 8000 && freq <= 192000 ? freq : d->devRate;
    int err = ERROR_UNKNOWN;
    // Called like MusicLoad, but with a zero offset and length, and false and true where MusicLoad
    // passes its mono and prescan flags.
    auto src = detail::ModuleSource::open(path, 0, 0, rate, false, true, err);
    if (!src) return fail(err, false);
    if (src->length() >= 0) seconds = static_cast<double>(src->length()) / src->info().rate;
    return ok();
}

Handle Engine::AddOnStreamCreateFile(AddOn family, const std::string& path, QWord offset, QWord length,
                                     uint32_t flags) {
    const detail::Family* f = detail::findFamily(family);
    if (!f) return fail(ERROR_ILLPARAM, Handle{0});
    detail::MediaOpen how;
    how.url = path;
    how.offset = offset;
    how.length = length;
    how.accepts = f->accepts;
    {
        std::lock_guard lock(d->familiesMu);
        how.exactLength = d->lengths;
    }
    Handle plugin = 0;
    // The channel records the handle under which this family was loaded, or 0 if it was not
    // loaded.
    for (auto& [h, a] : d->plugins)
        if (a == family) plugin = h;
    return d->openMedia(std::move(how), flags, plugin);
}

Handle Engine::MusicLoad(const std::string& path, QWord offset, QWord length, uint32_t flags, uint32_t freq) {
    if (!d->initialized) return fail(ERROR_INIT, Handle{0});
    // 0 (and any rate too low to be meant) plays at the device rate.
    uint32_t rate = freq >= 8000 && freq <= 192000 ? freq : d->devRate;
    int err = ERROR_UNKNOWN;
    auto src = detail::ModuleSource::open(path, offset, length, rate, flags & SAMPLE_MONO, flags & MUSIC_PRESCAN, err);
    if (!src) return fail(err, Handle{0});
    return d->add(detail::Kind::Music, std::move(src), flags, path, nullptr, 0);
}

Handle Engine::StreamCreateURL(const std::string& url, uint32_t /*offset*/, uint32_t flags) {
    // Prepare, connect and create all run on the caller's thread; a failed prepare has already set
    // lastError.
    auto pending = StreamPrepareURL(url);
    if (!pending) return Handle{0};
    pending->Connect();
    return StreamCreatePrepared(*pending, flags);
}

struct Engine::PendingStream::Data {
    detail::MediaOpen how;
    bool followPlaylist = false;
    std::shared_ptr<std::atomic<bool>> abort = std::make_shared<std::atomic<bool>>(false);
    std::unique_ptr<detail::MediaSource> src;
    bool connected = false;
};

Engine::PendingStream::PendingStream() : d_(std::make_unique<Data>()) {}
Engine::PendingStream::~PendingStream() = default;

void Engine::PendingStream::Cancel() { d_->abort->store(true); }

bool Engine::PendingStream::Connect() {
    // Connect runs once; a repeat only reports whether the first attempt produced a source.
    if (d_->connected) return d_->src != nullptr;
    d_->connected = true;
    detail::MediaOpen how = d_->how;
    how.abort = d_->abort.get();
    if (d_->followPlaylist && detail::looksLikePlaylistUrl(how.url)) {
        // Radio stations hand out PLS/M3U/XSPF files; play their first entry.
        std::string entry = detail::firstPlaylistEntry(detail::MediaSource::fetch(how, 64 * 1024));
        // An empty first entry keeps the original URL.
        if (!entry.empty()) how.url = entry;
    }
    int err = ERROR_UNKNOWN;
    d_->src = detail::MediaSource::open(how, err);
    // If the open was cancelled, a source that came through anyway is dropped and reported as
    // ERROR_TIMEOUT.
    if (d_->abort->load() && d_->src) d_->src.reset(), err = ERROR_TIMEOUT;
    // The URL actually opened is kept, so a playlist's entry becomes the channel's name.
    d_->how.url = how.url;
    error_ = d_->src ? ERROR_OK : err;
    return d_->src != nullptr;
}

std::shared_ptr<Engine::PendingStream> Engine::StreamPrepareURL(const std::string& url) {
    if (!d->initialized) return fail(ERROR_INIT, std::shared_ptr<PendingStream>());
    auto lower = url.substr(0, 8);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lower.rfind("http://", 0) != 0 && lower.rfind("https://", 0) != 0)
        return fail(ERROR_FILEOPEN, std::shared_ptr<PendingStream>());
    std::shared_ptr<PendingStream> p(new PendingStream);
    detail::MediaOpen& how = p->d_->how;
    how.url = url;
    how.net = true;
    how.connectTimeoutMs = d->config[CONFIG_NET_TIMEOUT];
    how.readTimeoutMs = d->config[CONFIG_NET_READTIMEOUT];
    how.caFile = d->caFile;
    p->d_->followPlaylist = d->config[CONFIG_NET_PLAYLIST] >= 1;
    lastError = ERROR_OK;
    return p;
}

Handle Engine::StreamCreatePrepared(PendingStream& pending, uint32_t flags) {
    if (!d->initialized) return fail(ERROR_INIT, Handle{0});
    PendingStream::Data& p = *pending.d_;
    // Before Connect the error is ERROR_NOTAVAIL; after a failed one it is that attempt's error.
    // Moving the source out empties p.src, so a second create from the same pending stream fails.
    if (!p.src) return fail(p.connected ? pending.error_ : ERROR_NOTAVAIL, Handle{0});
    return d->add(detail::Kind::Stream, std::move(p.src), flags, p.how.url, p.abort, 0);
}

bool Engine::StreamFree(Handle h) {
    auto c = d->find(h);
    // A handle of the other kind fails as an invalid handle.
    if (!c || c->kind() != detail::Kind::Stream) return fail(ERROR_HANDLE, false);
    d->erase(h);
    return ok();
}

bool Engine::MusicFree(Handle h) {
    auto c = d->find(h);
    if (!c || c->kind() != detail::Kind::Music) return fail(ERROR_HANDLE, false);
    d->erase(h);
    return ok();
}

// No samples exist here, so every handle is invalid.
bool Engine::SampleFree(Handle) { return fail(ERROR_HANDLE, false); }

std::vector<AddOnInfo> Engine::AddOns() const {
    std::vector<AddOnInfo> list;
    const std::string codecVersion = dotted(avcodec_version());
    for (const auto& f : detail::families()) {
        // OFR is listed, but as unavailable with version 0.0.0.
        bool available = f.id != AddOn::OFR;
        list.push_back({f.name, f.description, available ? codecVersion : "0.0.0", f.extensions, available});
    }
    list.push_back({"libmod.orv",
                    "Tracker music (MOD, S3M, XM, IT, MTM, UMX, MO3)",
                    dotted(openmpt_get_library_version()),
                    {"mo3", "it", "xm", "s3m", "mtm", "mod", "umx"},
                    true});
    lastError = ERROR_OK;
    return list;
}

Handle Engine::PluginLoad(const std::string& name, uint32_t /*flags*/) {
    std::string base = name.substr(name.find_last_of('/') + 1);
    // The module library is built in: loading it only hands out a handle and records it nowhere,
    // so PluginFree of that handle fails with ERROR_HANDLE.
    if (base == "libmod.orv") {
        Handle h = d->next++;
        return lastError = ERROR_OK, h;
    }
    const detail::Family* f = detail::findFamily(base);
    if (!f) return fail(ERROR_FILEOPEN, Handle{0});
    if (f->id == AddOn::OFR) return fail(ERROR_FILEFORM, Handle{0});
    // Each family loads at most once.
    for (auto& [h, a] : d->plugins)
        if (a == f->id) return fail(ERROR_ALREADY, Handle{0});
    Handle h = d->next++;
    d->plugins[h] = f->id;
    std::lock_guard lock(d->familiesMu);
    // A loaded family joins coreFamilies, so StreamCreateFile accepts its files too.
    d->coreFamilies.insert(f->id);
    lastError = ERROR_OK;
    return h;
}

bool Engine::PluginFree(Handle plugin) {
    auto it = d->plugins.find(plugin);
    if (it == d->plugins.end()) return fail(ERROR_HANDLE, false);
    {
        std::lock_guard lock(d->familiesMu);
        d->coreFamilies.erase(it->second);
    }
    d->plugins.erase(it);
    return ok();
}

bool Engine::ChannelPlay(Handle h, bool restart) {
    auto c = d->find(h);
    if (!c) return false;
    // A live output paused by Pause refuses play; offline there is no device to pause.
    if (!d->offline && d->devicePaused) return fail(ERROR_START, false);
    c->play(restart, !d->offline);
    d->rewrite();
    return ok();
}

bool Engine::ChannelPause(Handle h) {
    auto c = d->find(h);
    if (!c) return false;
    if (!c->playing()) return fail(ERROR_NOPLAY, false);
    c->pause();
    // Waits out a render in progress, so the channel has stopped moving before rewrite has the
    // output mix again.
    d->waitForMixer();
    d->rewrite();
    return ok();
}

bool Engine::ChannelStop(Handle h) {
    auto c = d->find(h);
    if (!c) return false;
    c->stop();
    // An auto-free channel goes at once; its erase already waits on mixMu.
    if (c->autoFree()) {
        d->erase(h);
    } else {
        d->waitForMixer();
    }
    d->rewrite();
    return ok();
}

uint32_t Engine::ChannelIsActive(Handle h) {
    auto c = d->find(h);
    if (!c) return ACTIVE_STOPPED;
    // sync comes first, so a channel whose last frame has just been heard reads as stopped.
    d->sync(*c);
    uint32_t a = c->activity();
    lastError = ERROR_OK;
    // A playing channel behind a paused output reads as ACTIVE_PAUSED_DEVICE.
    if (a == ACTIVE_PLAYING && d->devicePaused) return ACTIVE_PAUSED_DEVICE;
    return a;
}

QWord Engine::ChannelGetLength(Handle h, uint32_t mode) {
    auto c = d->find(h);
    if (!c) return kFail64;
    if (mode != POS_BYTE) return fail(ERROR_NOTAVAIL, kFail64);
    int64_t len = c->lengthFrames();
    if (len < 0) return fail(ERROR_NOTAVAIL, kFail64);
    lastError = ERROR_OK;
    // Bytes are frames × chans × 4: 1000 stereo frames give 8000.
    return static_cast<QWord>(len) * c->bytesPerFrame();
}

QWord Engine::ChannelGetPosition(Handle h, uint32_t mode) {
    auto c = d->find(h);
    if (!c) return kFail64;
    // POS_DECODE asks for the decoded position instead of the heard one.
    if ((mode & ~POS_DECODE) != POS_BYTE) return fail(ERROR_NOTAVAIL, kFail64);
    d->sync(*c);
    lastError = ERROR_OK;
    return static_cast<QWord>(c->positionFrames(mode & POS_DECODE)) * c->bytesPerFrame();
}

bool Engine::ChannelSetPosition(Handle h, QWord pos, uint32_t mode) {
    auto c = d->find(h);
    if (!c) return false;
    // Only the low byte is checked, so flag bits above it are ignored.
    if ((mode & 0xFF) != POS_BYTE) return fail(ERROR_NOTAVAIL, false);
    // 8005 bytes of stereo (8 bytes a frame) seek to frame 1000.
    int err = c->setPosition(static_cast<int64_t>(pos / c->bytesPerFrame()));  // whole frames, rounded down
    if (err != ERROR_OK) return fail(err, false);
    d->rewrite();
    return ok();
}

double Engine::ChannelBytes2Seconds(Handle h, QWord pos) {
    auto c = d->find(h);
    if (!c) return -1;
    if (pos == kFail64) return fail(ERROR_ILLPARAM, -1.0);
    lastError = ERROR_OK;
    // 352800 bytes of 44.1 kHz stereo come out as 352800 / (44100 × 8) = 1.0 s.
    return static_cast<double>(pos) / (static_cast<double>(c->rate()) * c->bytesPerFrame());
}

QWord Engine::ChannelSeconds2Bytes(Handle h, double seconds) {
    auto c = d->find(h);
    if (!c) return kFail64;
    // NaN fails the >= test and infinity fails isfinite; both give ERROR_ILLPARAM.
    if (!(seconds >= 0) || !std::isfinite(seconds)) return fail(ERROR_ILLPARAM, kFail64);
    lastError = ERROR_OK;
    // Rounded down to a whole frame: 0.5 s at 44100 Hz stereo is 22050 × 8 = 176400 bytes.
    return static_cast<QWord>(std::floor(seconds * c->rate())) * c->bytesPerFrame();
}

bool Engine::ChannelSetAttribute(Handle h, uint32_t attrib, float value) {
    auto c = d->find(h);
    if (!c) return false;
    int err = c->setAttribute(attrib, value);
    if (err != ERROR_OK) return fail(err, false);
    // Only volume and pan change what the output already holds, so other attributes skip the
    // rewrite.
    if (attrib == ATTRIB_VOL || attrib == ATTRIB_PAN) d->rewrite();
    return ok();
}

bool Engine::ChannelGetAttribute(Handle h, uint32_t attrib, float& value) {
    auto c = d->find(h);
    if (!c) return false;
    int err = c->getAttribute(attrib, value);
    return err == ERROR_OK ? ok() : fail(err, false);
}

bool Engine::ChannelSlideAttribute(Handle h, uint32_t attrib, float value, uint32_t ms) {
    auto c = d->find(h);
    if (!c) return false;
    int err = c->slideAttribute(attrib, value, ms);
    if (err != ERROR_OK) return fail(err, false);
    d->rewrite();
    return ok();
}

bool Engine::ChannelIsSliding(Handle h, uint32_t attrib) {
    auto c = d->find(h);
    if (!c) return false;
    lastError = ERROR_OK;
    return c->sliding(attrib);
}

bool Engine::ChannelGetInfo(Handle h, ChannelInfo& info) {
    auto c = d->find(h);
    if (!c) return false;
    c->info(info);
    // The add-on recorded when the channel was made, 0 for core decoding.
    info.plugin = d->plugins_of[h];
    return ok();
}

const char* Engine::ChannelGetTags(Handle h, uint32_t tags) {
    auto c = d->find(h);
    if (!c) return nullptr;
    d->sync(*c);
    const char* t = c->tags(tags);
    return t ? (lastError = ERROR_OK, t) : fail(ERROR_NOTAVAIL, static_cast<const char*>(nullptr));
}

QWord Engine::StreamGetFilePosition(Handle h, uint32_t mode) {
    auto c = d->find(h);
    if (!c) return kFail64;
    if (c->kind() != detail::Kind::Stream) return fail(ERROR_NOTFILE, kFail64);
    int64_t v = c->filePosition(mode);
    if (v < 0) return fail(ERROR_NOTAVAIL, kFail64);
    lastError = ERROR_OK;
    return static_cast<QWord>(v);
}

uint32_t Engine::ChannelFlags(Handle h, uint32_t flags, uint32_t mask) {
    auto c = d->find(h);
    if (!c) return ~0u;
    lastError = ERROR_OK;
    return c->setFlags(flags, mask);
}

int32_t Engine::ChannelGetData(Handle h, void* buffer, uint32_t length) {
    auto c = d->find(h);
    if (!c) return -1;
    const int chans = static_cast<int>(c->source().info().chans);
    const uint32_t bpf = c->bytesPerFrame();
    d->sync(*c);
    // The top bit asks for a spectrum, whose size is 256 << (low 3 bits): DATA_FFT1024 gives 1024.
    // Shifts up to 5 (8192) pass, and 6 and 7 fail.
    if (length & 0x80000000u) {
        size_t n = size_t{256} << (length & 7);
        if (n > 8192 || !buffer) return fail(ERROR_ILLPARAM, -1);
        if (c->ended()) return fail(ERROR_ENDED, -1);
        // One Fft is kept per size and reused.
        auto& fft = d->ffts[n];
        if (!fft) fft = std::make_unique<detail::Fft>(n);
        std::vector<float>& frames = d->peekBuffer;  // kept: the spectrum asks forty times a second
        frames.resize(n * chans);
        // Offline there is no feeder thread, so the channel decodes far enough ahead here before
        // the peek.
        if (d->offline && c->playing()) c->prefill(n);
        // peek fills with zeros what isn't decoded, so the spectrum always gets n frames.
        c->peek(frames.data(), n);
        if (!fft->magnitudes(frames.data(), n, chans, length, static_cast<float*>(buffer)))
            return fail(ERROR_UNKNOWN, -1);
        lastError = ERROR_OK;
        return static_cast<int32_t>(n * bpf);
    }
    // DATA_FLOAT is masked off; the samples are floats either way.
    uint32_t bytes = length & ~DATA_FLOAT;
    if (bytes == DATA_AVAILABLE) {
        lastError = ERROR_OK;
        // Clamped to INT32_MAX to fit the int return.
        return static_cast<int32_t>(std::min<size_t>(c->buffered() * bpf, INT32_MAX));
    }
    if (!buffer) return fail(ERROR_ILLPARAM, -1);
    if (c->ended()) return fail(ERROR_ENDED, -1);
    if (d->offline && c->playing()) c->prefill(bytes / bpf);
    // Only what is decoded past the heard position is read, so the result can be shorter than
    // asked.
    size_t frames = std::min<size_t>(bytes / bpf, c->buffered());
    // At least one frame, so data() points to storage even when frames is 0.
    std::vector<float> tmp(std::max<size_t>(frames, 1) * chans);
    size_t got = c->peek(tmp.data(), frames);
    std::copy(tmp.begin(), tmp.begin() + static_cast<ptrdiff_t>(got * chans), static_cast<float*>(buffer));
    lastError = ERROR_OK;
    return static_cast<int32_t>(got * bpf);
}

Handle Engine::ChannelSetFX(Handle h, int type, int priority) {
    auto c = d->find(h);
    if (!c) return 0;
    // Effects run on the channel's ring, at the device's rate.
    auto fx = detail::makeEffect(type, d->devRate, c->rate(), d->effectHistory());
    if (!fx) return fail(ERROR_ILLTYPE, Handle{0});
    Handle fh = c->addEffect(d->next++, std::move(fx), priority);
    d->owner[fh] = h;
    d->rewrite();
    lastError = ERROR_OK;
    return fh;
}

bool Engine::ChannelRemoveFX(Handle h, Handle fx) {
    auto c = d->find(h);
    if (!c) return false;
    auto o = d->owner.find(fx);
    // The effect must belong to this channel; one from another channel fails as ERROR_HANDLE.
    if (o == d->owner.end() || o->second != h || !c->remove(fx)) return fail(ERROR_HANDLE, false);
    d->owner.erase(o);
    d->rewrite();
    return ok();
}

bool Engine::FXGetParameters(Handle fx, DX8Chorus& p) { return d->getFx(fx, p); }
bool Engine::FXGetParameters(Handle fx, DX8Flanger& p) { return d->getFx(fx, p); }
bool Engine::FXGetParameters(Handle fx, DX8Echo& p) { return d->getFx(fx, p); }
bool Engine::FXGetParameters(Handle fx, DX8ParamEq& p) { return d->getFx(fx, p); }
bool Engine::FXGetParameters(Handle fx, DX8Reverb& p) { return d->getFx(fx, p); }
bool Engine::FXSetParameters(Handle fx, const DX8Chorus& p) { return d->setFx(fx, p); }
bool Engine::FXSetParameters(Handle fx, const DX8Flanger& p) { return d->setFx(fx, p); }
bool Engine::FXSetParameters(Handle fx, const DX8Echo& p) { return d->setFx(fx, p); }
bool Engine::FXSetParameters(Handle fx, const DX8ParamEq& p) { return d->setFx(fx, p); }
bool Engine::FXSetParameters(Handle fx, const DX8Reverb& p) { return d->setFx(fx, p); }

bool Engine::FXReset(Handle fx) {
    auto o = d->owner.find(fx);
    if (o == d->owner.end()) return fail(ERROR_HANDLE, false);
    auto c = d->find(o->second);
    if (!c || !c->withEffect(fx, [](detail::Effect& e) { e.reset(); })) return fail(ERROR_HANDLE, false);
    // fresh true makes the rewind start this effect from empty lines rather than from its saved
    // state.
    d->effectsChanged(fx, true);
    return ok();
}

Handle Engine::ChannelSetDSP(Handle h, DspProc proc, void* user, int priority) {
    auto c = d->find(h);
    if (!c) return 0;
    if (!proc) return fail(ERROR_ILLPARAM, Handle{0});
    Handle dh = c->addDsp(d->next++, proc, user, priority);
    d->owner[dh] = h;
    d->rewrite();
    lastError = ERROR_OK;
    return dh;
}

// DSPs share the owner map and the chain with effects, so removing one is the same call.
bool Engine::ChannelRemoveDSP(Handle h, Handle dsp) { return ChannelRemoveFX(h, dsp); }

uint32_t Engine::Render(float* out, uint32_t frames) {
    if (!d->initialized || !d->offline) return fail(ERROR_INIT, 0u);
    // Render in pieces no larger than a channel's ring holds.
    constexpr uint32_t kPiece = 4096;
    for (uint32_t done = 0; done < frames;) {
        const uint32_t n = std::min(kPiece, frames - done);
        float* piece = out + size_t{done} * 2;
        const uint64_t played = d->handedOut.load();
        // Without a device buffer, each piece is mixed and handed out at once, with played equal
        // to handedOut, so slides are timed at the clock.
        if (d->offlineQueue == 0) {
            d->render(piece, n, played, detail::Pull::All);
            d->handedOut += n;
            const uint64_t heard = d->handedOut.load();
            std::lock_guard lock(d->mixMu);
            for (auto& c : d->mixList) c->heardUpTo(heard);
        } else {
            // A device buffer: keep it full past what this piece hands out.
            const size_t want = (d->offlineQueue + n) * 2;
            while (d->queued.size() < want) {
                const size_t at = d->queued.size();
                const uint32_t more = static_cast<uint32_t>(std::min<size_t>(kPiece, (want - at) / 2));
                d->queued.resize(at + size_t{more} * 2);
                // played is the count handed out before this piece, so queued frames get later
                // slide times.
                d->render(d->queued.data() + at, more, played, detail::Pull::All);
            }
            std::copy(d->queued.begin(), d->queued.begin() + ptrdiff_t{n} * 2, piece);
            // Handed-out frames leave the front; the rest waits for the next piece unless rewrite
            // drops it.
            d->queued.erase(d->queued.begin(), d->queued.begin() + ptrdiff_t{n} * 2);
            d->handedOut += n;
            const uint64_t heard = d->handedOut.load();
            std::lock_guard lock(d->mixMu);
            for (auto& c : d->mixList) c->heardUpTo(heard);
        }
        done += n;
    }
    // Reaped after rendering, since channels may have ended during it.
    d->reap();
    lastError = ERROR_OK;
    return frames;
}

// Codes without a case, such as ERROR_BUFLOST or ERROR_SSL, read as "unknown error".
const char* describe(int error) {
    switch (error) {
    case ERROR_OK: return "no error";
    case ERROR_MEM: return "out of memory";
    case ERROR_FILEOPEN: return "the file or URL could not be opened";
    case ERROR_DRIVER: return "no output driver";
    case ERROR_HANDLE: return "invalid handle";
    case ERROR_FORMAT: return "not a format this creator takes";
    case ERROR_POSITION: return "invalid position";
    case ERROR_INIT: return "the engine is not initialised";
    case ERROR_START: return "the output is paused";
    case ERROR_ALREADY: return "already done";
    case ERROR_NOTAUDIO: return "no audio in the file";
    case ERROR_ILLTYPE: return "unsupported type";
    case ERROR_ILLPARAM: return "invalid parameter";
    case ERROR_DEVICE: return "invalid or unavailable device";
    case ERROR_NOPLAY: return "the channel is not playing";
    case ERROR_NOTFILE: return "not a file stream";
    case ERROR_NOTAVAIL: return "not available";
    case ERROR_TIMEOUT: return "the server did not answer in time";
    case ERROR_FILEFORM: return "unsupported add-on";
    case ERROR_CODEC: return "no decoder for this codec";
    case ERROR_ENDED: return "the channel has ended";
    default: return "unknown error";
    }
}

}  // namespace audio
