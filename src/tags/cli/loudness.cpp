/*
 * Measures EBU R128 loudness by decoding a file through the audio engine's offline device and
 * feeding its samples to a libebur128 state owned by each TLoudness. Measure starts an engine at
 * 44100 Hz, opens the file, and restarts at the file's own rate when it differs; it then attaches
 * a DSP tap to the stream, plays it and renders until the stream stops. Integrated and Peak read
 * the last measurement, and Together combines the states of several measured objects. Each Measure
 * replaces the state left by the one before.
 */
#include "tags/cli/loudness.h"

#include <ebur128.h>

#include <cmath>
#include <vector>

#include "audio/engine.h"

namespace tags::cli {

struct TLoudness::State {
    ebur128_state* St = nullptr;
    ~State() {
        if (St) ebur128_destroy(&St);
    }
};

namespace {

// What the engine's chain hands over: the channel's own samples, before any
// effect, volume or mix.
struct TTap {
    ebur128_state* St;
    size_t Chans;
    bool Failed = false;
};

void TapProc(audio::Handle, audio::Handle, void* buffer, uint32_t length, void* user) {
    auto* tap = static_cast<TTap*>(user);
    // length is in bytes of float samples interleaved over all channels; for example 8192 bytes of
    // stereo make 8192 / 4 / 2 = 1024 frames.
    const size_t frames = length / sizeof(float) / tap->Chans;
    // Failure is only recorded here; the render loop checks the flag and stops.
    if (ebur128_add_frames_float(tap->St, static_cast<const float*>(buffer), frames) != EBUR128_SUCCESS)
        tap->Failed = true;
}

std::unique_ptr<audio::Engine> Start(uint32_t rate) {
    auto engine = std::make_unique<audio::Engine>();
    if (!engine->Init(audio::DEVICE_OFFLINE, rate, 0)) return nullptr;
    // Every listed add-on is loaded so the loop in Open can try each family.
    for (const audio::AddOnInfo& addOn : engine->AddOns()) engine->PluginLoad(addOn.name, 0);
    return engine;
}

// The player's creators in its order, tracker music left out: its files
// have no tags to write to.
audio::Handle Open(audio::Engine& engine, const std::string& path) {
    // The engine's built-in decoders are tried first; the add-on families follow in enum order up
    // to WEBM, and the first stream created wins.
    if (audio::Handle h = engine.StreamCreateFile(path, 0, 0, audio::UNICODE)) return h;
    for (int f = 0; f <= static_cast<int>(audio::AddOn::WEBM); ++f) {
        const auto family = static_cast<audio::AddOn>(f);
        const bool dsdOrWebm = family == audio::AddOn::DSD || family == audio::AddOn::WEBM;
        const uint32_t flags = audio::UNICODE | (dsdOrWebm ? audio::MUSIC_RAMP : 0);
        if (audio::Handle h = engine.AddOnStreamCreateFile(family, path, 0, 0, flags)) return h;
    }
    // Zero means no decoder took the file.
    return 0;
}

}  // namespace

TLoudness::TLoudness() : d_(std::make_unique<State>()) {}
TLoudness::~TLoudness() = default;
TLoudness::TLoudness(TLoudness&&) noexcept = default;
TLoudness& TLoudness::operator=(TLoudness&&) noexcept = default;

bool TLoudness::Measure(const std::string& path, std::string& error) {
    constexpr uint32_t kFirstRate = 44100;
    std::unique_ptr<audio::Engine> engine = Start(kFirstRate);
    // Each failure sets error and returns false through the comma operator.
    if (!engine) return error = "the audio engine did not start", false;
    audio::Handle h = Open(*engine, path);
    audio::ChannelInfo info;
    if (!h || !engine->ChannelGetInfo(h, info) || info.chans == 0) {
        const int code = audio::Engine::ErrorGetCode();
        return error = std::string("no decoder takes it (") + audio::describe(code) + ")", false;
    }
    // At the file's own rate nothing is resampled: the peak is the file's.
    if (info.freq != kFirstRate) {
        // The first engine is destroyed before the second starts, which also invalidates h, so the
        // file is opened again.
        engine.reset();
        if (!(engine = Start(info.freq)) || !(h = Open(*engine, path)))
            return error = "the file cannot be decoded at its own rate", false;
    }
    // A state left by an earlier Measure is freed so this measurement starts from nothing.
    if (d_->St) ebur128_destroy(&d_->St);
    d_->St = ebur128_init(info.chans, info.freq, EBUR128_MODE_I | EBUR128_MODE_SAMPLE_PEAK);
    if (!d_->St) return error = "the loudness meter did not start", false;
    // The tap is passed to the DSP callback by address, so it must stay alive while the loop
    // renders.
    TTap tap{d_->St, info.chans};
    if (!engine->ChannelSetDSP(h, &TapProc, &tap, 0) || !engine->ChannelPlay(h, false))
        return error = "the file cannot be played", false;
    std::vector<float> mix(4096 * 2);
    // Rendering pulls the decoded audio through the tap; the loop ends when the stream stops
    // playing or the meter reports a failure.
    while (engine->ChannelIsActive(h) == audio::ACTIVE_PLAYING && !tap.Failed)
        if (engine->Render(mix.data(), 4096) == 0) return error = "decoding failed", false;
    if (tap.Failed) return error = "the loudness meter failed", false;
    return true;
}

double TLoudness::Integrated() const {
    // Both no measurement and a library error give negative infinity, the same value as silence.
    double loudness = -HUGE_VAL;
    if (!d_->St || ebur128_loudness_global(d_->St, &loudness) != EBUR128_SUCCESS) return -HUGE_VAL;
    return loudness;
}

double TLoudness::Peak() const {
    double peak = 0;
    if (!d_->St) return 0;
    // The peak is the largest over all channels, 0 when nothing has been measured.
    for (unsigned c = 0; c < d_->St->channels; ++c) {
        double p = 0;
        if (ebur128_sample_peak(d_->St, c, &p) == EBUR128_SUCCESS) peak = std::max(peak, p);
    }
    return peak;
}

double TLoudness::Together(const std::vector<const TLoudness*>& parts) {
    std::vector<ebur128_state*> states;
    for (const TLoudness* p : parts)
        if (p->d_->St) states.push_back(p->d_->St);
    double loudness = -HUGE_VAL;
    if (states.empty() || ebur128_loudness_global_multiple(states.data(), states.size(), &loudness) != EBUR128_SUCCESS)
        return -HUGE_VAL;
    return loudness;
}

}  // namespace tags::cli
