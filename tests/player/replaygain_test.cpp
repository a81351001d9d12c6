#include "player/replaygain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "support/engine.h"
#include "support/opusgain.h"
#include "support/process.h"
#include "support/tempdir.h"
#include "support/wav.h"
#include "tags/facade/tagslibrary.h"

namespace player {
namespace {

using Mode = TReplayGainMode;

double dB(double factor) { return 20 * std::log10(factor); }

TEST(ReplayGainFactor, ModesFallBackAndClippingIsPrevented) {
    const tags::TReplayGain full{-6, 0.5, -9, 0.8, {}};
    const tags::TReplayGain trackOnly{-6, 0.5, {}, {}, {}};
    const tags::TReplayGain albumOnly{{}, {}, -9, 0.8, {}};
    const tags::TReplayGain loudPeaks{+8, 0.9, +4, 0.95, {}};
    const tags::TReplayGain noPeaks{+8, {}, +4, {}, {}};
    const tags::TReplayGain none{};
    struct Row {
        const char* what;
        tags::TReplayGain values;
        TReplayGainSettings settings;
        double expectedDB;
    };
    const Row rows[] = {
        {"off", full, {Mode::Off, 6, 6, true}, 0},
        {"track", full, {Mode::Track, 0, 0, true}, -6},
        {"album", full, {Mode::Album, 0, 0, true}, -9},
        {"pre-amp added", full, {Mode::Album, 3, -5, true}, -6},
        {"album mode without album gain", trackOnly, {Mode::Album, 0, 0, true}, -6},
        {"track mode without track gain", albumOnly, {Mode::Track, 1, 0, true}, -8},
        {"no gain: the other pre-amp", none, {Mode::Track, 6, -4, true}, -4},
        {"no gain, no pre-amp", none, {Mode::Album, 6, 0, true}, 0},
        // 1 / 0.9 is +0.92 dB: the peak decides, not the +8 dB.
        {"clipping prevented by the track peak", loudPeaks, {Mode::Track, 0, 0, true}, dB(1 / 0.9)},
        {"clipping prevented by the album peak", loudPeaks, {Mode::Album, 0, 0, true}, dB(1 / 0.95)},
        {"pre-amp cannot pass the peak", full, {Mode::Track, 15, 0, true}, dB(1 / 0.5)},
        {"clipping allowed", loudPeaks, {Mode::Track, 0, 0, false}, 8},
        {"no peak: no limit", noPeaks, {Mode::Track, 0, 0, true}, 8},
        {"album mode, album gain without its peak: the track's",
         tags::TReplayGain{1, 0.5, 9, {}, {}},
         {Mode::Album, 0, 0, true},
         dB(1 / 0.5)},
    };
    for (const Row& r : rows) EXPECT_NEAR(dB(ReplayGainFactor(r.values, r.settings)), r.expectedDB, 1e-9) << r.what;
}

// A 1 kHz tone of amplitude 0.5 on both sides, on the offline device.
struct Tone {
    static constexpr double kRate = 44100;
    testenv::TempDir dir;
    testenv::Offline o;
    audio::Handle h = 0;
    Tone() {
        std::string path = dir.at("tone.wav");
        testenv::writeWav(path, 44100, 2, 16, 44100 * 4,
                          [](int64_t frame, int) { return 0.5 * std::sin(2 * M_PI * 1000 * frame / kRate); });
        h = o.e.StreamCreateFile(path, 0, 0, 0);
        EXPECT_NE(h, 0u);
        EXPECT_TRUE(o.e.ChannelPlay(h, false));
    }
    // The tone's amplitude in the next quarter second, after a tenth that
    // lets a change settle.
    double level(int channel = 0) {
        o.render(4410);
        std::vector<float> out = o.render(11025);
        return testenv::toneAmplitude(out, 0, 11025, 1000, kRate, channel);
    }
};

// A DSP at the effects' priority that records the level reaching it.
void Probe(audio::Handle, audio::Handle, void* buffer, uint32_t length, void* user) {
    auto* peak = static_cast<float*>(user);
    const auto* s = static_cast<const float*>(buffer);
    for (size_t i = 0; i < length / sizeof(float); ++i) *peak = std::max(*peak, std::fabs(s[i]));
}

TEST(ReplayGainStage, LevelsTheChannelAheadOfTheEffectsAndFollowsTheSettings) {
    Tone t;
    float reaching = 0;
    ASSERT_NE(t.o.e.ChannelSetDSP(t.h, &Probe, &reaching, 1), 0u);
    ASSERT_NEAR(t.level(), 0.5, 0.005);

    TReplayGainStage stage;
    stage.SetSettings({Mode::Track, 0, 0, true});
    stage.Attach(t.o.e, t.h, tags::TReplayGain{-6.0206, 1.0, {}, {}, {}});
    EXPECT_NEAR(t.level(), 0.25, 0.003);
    EXPECT_NEAR(t.level(1), 0.25, 0.003);
    reaching = 0;
    t.level();
    EXPECT_NEAR(reaching, 0.25, 0.003);  // the effects work on the levelled sound

    // A pre-amp of +12 dB is held back by the peak (1.0): 0 dB at most.
    stage.SetSettings({Mode::Track, 12, 0, true});
    EXPECT_NEAR(t.level(), 0.5, 0.005);
    stage.SetSettings({Mode::Off, 0, 0, true});
    EXPECT_NEAR(t.level(), 0.5, 0.005);

    // Moved to another channel, the old one is left alone.
    stage.SetSettings({Mode::Track, 0, 0, true});
    stage.Attach(t.o.e, 0, {});
    EXPECT_NEAR(t.level(), 0.5, 0.005);
}

TEST(ReplayGainStage, AChangeGlidesInsteadOfStepping) {
    Tone t;
    TReplayGainStage stage;
    stage.SetSettings({Mode::Track, 0, 0, false});
    stage.Attach(t.o.e, t.h, tags::TReplayGain{0, {}, {}, {}, {}});
    t.o.render(4410);
    stage.SetSettings({Mode::Track, 0, -60, false});
    stage.Attach(t.o.e, t.h, {});  // now a file without gain: -60 dB
    std::vector<float> out = t.o.render(4410);
    // No sample jumps by more than the tone itself moves between two samples
    // (0.5 * 2 pi * 1000 / 44100 = 0.071).
    double largest = 0;
    for (size_t i = 2; i < out.size(); i += 2) largest = std::max(largest, double(std::fabs(out[i] - out[i - 2])));
    EXPECT_LT(largest, 0.075);
    EXPECT_NEAR(t.level(), 0.0005, 0.0001);
}

TEST(ReplayGainStage, TakesItsDspOffTheChannelWhenItGoes) {
    Tone t;
    auto stage = std::make_unique<TReplayGainStage>();
    stage->SetSettings({Mode::Track, 0, -20, true});
    stage->Attach(t.o.e, t.h, {});
    EXPECT_NEAR(t.level(), 0.05, 0.001);
    stage.reset();
    EXPECT_NEAR(t.level(), 0.5, 0.005);
}

// The Opus decoder applies the output gain of the stream's header itself:
// the player must not add it again. The R128 gains are relative to it.
TEST(ReplayGainOpus, TheDecoderAppliesTheHeaderGain) {
    testenv::TempDir dir;
    const std::string plain = dir.at("plain.opus"), loud = dir.at("loud.opus");
    ASSERT_TRUE(testenv::ffmpeg("-f lavfi -i sine=frequency=1000:duration=2 -af volume=0.25 -c:a libopus " +
                                testenv::shellQuote(plain)));
    ASSERT_EQ(testenv::run("cp " + testenv::shellQuote(plain) + " " + testenv::shellQuote(loud)).status, 0);
    ASSERT_TRUE(testenv::setOpusOutputGain(loud, 6 * 256));  // +6 dB

    auto levelOf = [](const std::string& path) {
        testenv::Offline o(48000, testenv::AddOns::all);
        audio::Handle h = 0;
        EXPECT_NE(testenv::openLikePlayer(o.e, path, h), "none");
        o.e.ChannelPlay(h, false);
        o.render(9600);
        std::vector<float> out = o.render(48000);
        return testenv::toneAmplitude(out, 0, 48000, 1000, 48000);
    };
    const double ratio = dB(levelOf(loud) / levelOf(plain));
    EXPECT_NEAR(ratio, 6, 0.1);

    tags::TTags tags;
    ASSERT_EQ(tags.LoadFromFile(loud), tags::trSuccess);
    tags::TReplayGain rg = tags::ReadReplayGain(tags);
    EXPECT_EQ(rg.OpusOutputGain, 6.0);
    EXPECT_EQ(ReplayGainFactor(rg, {Mode::Track, 0, 0, true}), 1.0);
}

}  // namespace
}  // namespace player
