#include "platform/linux/pulsevolume.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "common/log.h"

namespace platform {

namespace {
// Waits between attempts to reach a server that went away or never came:
// quick at first (a restarting server is back within a second), then rarely.
constexpr pa_usec_t kFirstRetry = 250 * PA_USEC_PER_MSEC;
constexpr pa_usec_t kLastRetry = 30 * PA_USEC_PER_SEC;
}  // namespace

struct PulseSystemVolume::State {
    PulseSystemVolume* owner = nullptr;
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_time_event* retry = nullptr;
    pa_usec_t retryDelay = kFirstRetry;
    bool ready = false;
    std::string sink;  // the default sink's name, empty until known
    pa_channel_map map{};
    std::optional<double> volume;
    bool muted = false;
    // Our own writes not yet done: a reply read before they land shows the
    // old volume and would pull the bar back.
    int writesInFlight = 0;

    void report(std::optional<double> v) {
        if (owner->OnChanged) owner->OnChanged(v);
    }
    void lost() {
        ready = false;
        sink.clear();
        if (volume) {
            volume.reset();
            report(std::nullopt);
        }
    }
    void queryDefaultSink() {
        if (pa_operation* op = pa_context_get_server_info(context, &State::onServerInfo, this)) pa_operation_unref(op);
    }
    pa_mainloop_api* api() { return pa_threaded_mainloop_get_api(loop); }

    // A new context for each attempt: a failed one cannot connect again.
    void connect() {
        writesInFlight = 0;  // the old context's writes never answer
        pa_proplist* props = pa_proplist_new();
        pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Orvelin");
        pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "orvelin");
        context = pa_context_new_with_proplist(api(), "Orvelin", props);
        pa_proplist_free(props);
        if (!context) return;
        pa_context_set_state_callback(context, &State::onState, this);
        // Starting a server is not the volume bar's business.
        if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) scheduleRetry();
    }
    void dropContext() {
        if (!context) return;
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_set_subscribe_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
        context = nullptr;
    }
    void scheduleRetry() {
        if (retry) return;
        struct timeval at;
        pa_timeval_add(pa_gettimeofday(&at), retryDelay);
        retry = api()->time_new(api(), &at, &State::onRetry, this);
        retryDelay = std::min(retryDelay * 2, kLastRetry);
    }
    static void onRetry(pa_mainloop_api* a, pa_time_event* e, const struct timeval*, void* self) {
        auto* s = static_cast<State*>(self);
        a->time_free(e);
        s->retry = nullptr;
        s->dropContext();
        s->connect();
    }

    static void onState(pa_context* c, void* self) {
        auto* s = static_cast<State*>(self);
        switch (pa_context_get_state(c)) {
        case PA_CONTEXT_READY: {
            s->ready = true;
            s->retryDelay = kFirstRetry;
            pa_context_set_subscribe_callback(c, &State::onEvent, s);
            auto mask = static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SERVER);
            if (pa_operation* op = pa_context_subscribe(c, mask, nullptr, nullptr)) pa_operation_unref(op);
            s->queryDefaultSink();
            break;
        }
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            // The server went away or never answered: the bar waits, and the
            // server is looked for again until it is back.
            if (s->ready) common::log::info("platform.volume", "the sound server went away; looking for it again");
            s->lost();
            s->scheduleRetry();
            break;
        default: break;
        }
    }
    static void onServerInfo(pa_context* c, const pa_server_info* info, void* self) {
        auto* s = static_cast<State*>(self);
        if (!info || !info->default_sink_name) {
            s->sink.clear();
            s->lost();
            return;
        }
        s->sink = info->default_sink_name;
        if (pa_operation* op = pa_context_get_sink_info_by_name(c, s->sink.c_str(), &State::onSinkInfo, s))
            pa_operation_unref(op);
    }
    static void onSinkInfo(pa_context*, const pa_sink_info* info, int eol, void* self) {
        auto* s = static_cast<State*>(self);
        if (eol < 0) {
            s->lost();  // the sink went away between the two questions
            return;
        }
        if (eol > 0 || !info || s->writesInFlight > 0) return;
        s->map = info->channel_map;
        s->muted = info->mute != 0;
        // Told even when unchanged: the answer after our own write says it landed.
        double v = static_cast<double>(pa_cvolume_max(&info->volume)) / PA_VOLUME_NORM;
        s->volume = v;
        s->report(v);
    }
    static void onEvent(pa_context*, pa_subscription_event_type_t type, uint32_t, void* self) {
        auto* s = static_cast<State*>(self);
        auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
        // A changed default device or a change of any sink: ask again which
        // is the default and what it says.
        if (facility == PA_SUBSCRIPTION_EVENT_SERVER || facility == PA_SUBSCRIPTION_EVENT_SINK) s->queryDefaultSink();
    }
    static void onWritten(pa_context* c, int, void* self) {
        auto* s = static_cast<State*>(self);
        if (--s->writesInFlight == 0) s->queryDefaultSink();
        (void)c;
    }
};

PulseSystemVolume::PulseSystemVolume() : s_(std::make_unique<State>()) { s_->owner = this; }

void PulseSystemVolume::Start() {
    if (s_->loop) return;
    s_->loop = pa_threaded_mainloop_new();
    if (!s_->loop) return;
    pa_threaded_mainloop_lock(s_->loop);
    s_->connect();
    pa_threaded_mainloop_unlock(s_->loop);
    pa_threaded_mainloop_start(s_->loop);
}

PulseSystemVolume::~PulseSystemVolume() {
    if (!s_->loop) return;
    pa_threaded_mainloop_stop(s_->loop);
    if (s_->retry) s_->api()->time_free(s_->retry);
    s_->dropContext();
    pa_threaded_mainloop_free(s_->loop);
}

std::optional<double> PulseSystemVolume::Volume() {
    if (!s_->loop) return std::nullopt;
    pa_threaded_mainloop_lock(s_->loop);
    std::optional<double> v = s_->volume;
    pa_threaded_mainloop_unlock(s_->loop);
    return v;
}

std::optional<bool> PulseSystemVolume::Muted() {
    if (!s_->loop) return std::nullopt;
    pa_threaded_mainloop_lock(s_->loop);
    std::optional<bool> m = s_->volume ? std::optional<bool>(s_->muted) : std::nullopt;
    pa_threaded_mainloop_unlock(s_->loop);
    return m;
}

void PulseSystemVolume::SetVolume(double volume) {
    if (!s_->loop) return;
    pa_threaded_mainloop_lock(s_->loop);
    if (s_->ready && s_->volume && !s_->sink.empty()) {
        pa_cvolume cv;
        auto channels = static_cast<unsigned>(s_->map.channels > 0 ? s_->map.channels : 2);
        pa_cvolume_set(&cv, channels,
                       static_cast<pa_volume_t>(std::lround(std::clamp(volume, 0.0, 1.0) * PA_VOLUME_NORM)));
        if (pa_operation* op =
                pa_context_set_sink_volume_by_name(s_->context, s_->sink.c_str(), &cv, &State::onWritten, s_.get())) {
            ++s_->writesInFlight;
            s_->volume = volume;
            pa_operation_unref(op);
        }
    }
    pa_threaded_mainloop_unlock(s_->loop);
}

void PulseSystemVolume::SetMuted(bool muted) {
    if (!s_->loop) return;
    pa_threaded_mainloop_lock(s_->loop);
    if (s_->ready && s_->volume && !s_->sink.empty()) {
        if (pa_operation* op = pa_context_set_sink_mute_by_name(s_->context, s_->sink.c_str(), muted ? 1 : 0,
                                                                &State::onWritten, s_.get())) {
            ++s_->writesInFlight;
            s_->muted = muted;
            pa_operation_unref(op);
        }
    }
    pa_threaded_mainloop_unlock(s_->loop);
}

}  // namespace platform
