#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "player/soundeffects.h"
#include "support/engine.h"
#include "support/tempdir.h"
#include "support/wav.h"

namespace player {
namespace {

TEST(Rotate, ScalesEachPairAndLeavesALoneSampleAlone) {
    std::vector<float> samples{1, 1, 1, 1, 0.5f};
    float phase = TRotate::kStartPhase;
    RotateSamples(samples.data(), samples.size(), phase);
    EXPECT_FLOAT_EQ(samples[0], std::sin(TRotate::kStartPhase));
    EXPECT_FLOAT_EQ(samples[1], std::cos(TRotate::kStartPhase));
    EXPECT_FLOAT_EQ(samples[2], std::sin(TRotate::kStartPhase + TRotate::kStep));
    EXPECT_FLOAT_EQ(samples[3], std::cos(TRotate::kStartPhase + TRotate::kStep));
    EXPECT_EQ(samples[4], 0.5f);
    EXPECT_FLOAT_EQ(phase, TRotate::kStartPhase + 2 * TRotate::kStep);  // two pairs, two steps
}

TEST(Rotate, ThePhaseWrapsAtPiAndCarriesOver) {
    // Just below pi, one step takes the phase over and back to near zero;
    // both sides keep their levels positive on the way.
    float phase = 3.1415927f - TRotate::kStep / 2;
    std::vector<float> samples{-1, -1, -1, -1};
    RotateSamples(samples.data(), samples.size(), phase);
    EXPECT_GE(phase, 0.0f);
    EXPECT_LT(phase, 2 * TRotate::kStep);  // half a step over pi, then one more
    EXPECT_LE(samples[0], 0.0f);
    EXPECT_NEAR(samples[1], -1.0f, 1e-6);
    EXPECT_NEAR(samples[2], 0.0f, 1e-4);  // the left side passes through silence
}

// A channel of a steady 0.5 on both sides, playing on the offline device.
struct SteadyChannel {
    testenv::TempDir dir;
    testenv::Offline o;
    audio::Handle h = 0;
    explicit SteadyChannel(const char* name = "steady.wav") {
        testenv::writeWav(dir.at(name), 44100, 2, 16, 44100 * 4, [](int64_t, int) { return 0.5; });
        h = o.e.StreamCreateFile(dir.at(name), 0, 0, 0);
        EXPECT_NE(h, 0u);
        EXPECT_TRUE(o.e.ChannelPlay(h, false));
    }
};

TEST(Rotate, TakesItsDspOffTheChannelWhenItGoes) {
    SteadyChannel c;
    auto rotate = std::make_unique<TRotate>();
    rotate->Start(c.o.e, c.h);
    ASSERT_NE(rotate->RotateDSP(), 0u);
    std::vector<float> out = c.o.render(1000);
    EXPECT_NEAR(out[0], 0.5 * std::sin(TRotate::kStartPhase), 1e-3);
    // The settings window, and the sweep with it, goes before the engine.
    rotate.reset();
    out = c.o.render(1000);
    for (size_t i = 0; i < out.size(); ++i) ASSERT_NEAR(out[i], 0.5, 1e-3) << i;
}

TEST(SoundEffects, HandlesGoneWithTheirChannelAreMadeAgainOnTheNext) {
    SteadyChannel first("a.wav");
    audio::Engine& e = first.o.e;
    audio::Handle second = e.StreamCreateFile(first.dir.at("a.wav"), 0, 0, 0);
    ASSERT_NE(second, 0u);
    TSoundEffects fx;
    fx.EQGains[4] = -6;
    const TSNDEffects set = seEcho | seEqualizer;
    fx.Apply(e, first.h, set);
    const audio::Handle echo = fx.EchoFX, band = fx.EQBandFX[4];
    ASSERT_NE(echo, 0u);
    ASSERT_NE(band, 0u);

    // While the effects live on another channel, their handles stay.
    fx.Restore(e, second);
    EXPECT_EQ(fx.EchoFX, echo);
    EXPECT_EQ(fx.EQBandFX[4], band);

    // Once that channel is gone, with them, the next channel gets its own.
    ASSERT_TRUE(e.StreamFree(first.h));
    fx.Restore(e, second);
    EXPECT_EQ(fx.EchoFX, 0u);
    EXPECT_EQ(fx.EQBandFX[4], 0u);
    fx.Apply(e, second, set);
    ASSERT_NE(fx.EchoFX, 0u);
    audio::DX8ParamEq p;
    ASSERT_TRUE(e.FXGetParameters(fx.EQBandFX[4], p));
    EXPECT_EQ(p.fGain, -6);
    EXPECT_TRUE(e.ChannelRemoveFX(second, fx.EchoFX));

    // Apply alone (no Restore first) does the same.
    fx.Restore(e, second);
    fx.Apply(e, second, set);
    ASSERT_TRUE(e.StreamFree(second));
    audio::Handle third = e.StreamCreateFile(first.dir.at("a.wav"), 0, 0, 0);
    fx.Apply(e, third, set);
    EXPECT_TRUE(e.ChannelRemoveFX(third, fx.EchoFX));
    EXPECT_TRUE(e.ChannelRemoveFX(third, fx.EQBandFX[4]));
}

}  // namespace
}  // namespace player
