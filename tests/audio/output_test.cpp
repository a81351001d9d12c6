// An output that holds half a second of the mix before it is heard, as the
// sound server does: changes still act at once, and the position, the
// spectrum and the end follow what is heard, not what was mixed.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "audio/engine.h"
#include "support/engine.h"
#include "support/tempdir.h"
#include "support/wav.h"

namespace audio::test {
using namespace testenv;
namespace {

constexpr uint32_t kQueueMs = 500;
constexpr int64_t kQueued = 22050;

// Each sample holds its frame index (mod 60000), so rendered output tells where it came from.
double ramp(int64_t n, int) { return static_cast<double>((n % 60000) - 30000) / 32767.0; }
int64_t indexOf(float v) { return (std::lround(v * 32768.0) + 30000 + 60000) % 60000; }

class QueuedOutput : public ::testing::Test {
protected:
    void SetUp() override { writeWav(dir.at("ramp.wav"), 44100, 2, 16, 3 * 44100, ramp); }
    Handle open(Offline& o, const std::string& name) {
        Handle h = o.e.StreamCreateFile(dir.at(name), 0, 0, 0);
        EXPECT_NE(h, 0u) << name;
        return h;
    }
    TempDir dir;
};

TEST_F(QueuedOutput, ChangesActAtOnceThoughHalfASecondIsQueued) {
    Offline o(44100, AddOns::none, kQueueMs);
    Info info;
    ASSERT_TRUE(o.e.GetInfo(info));
    EXPECT_EQ(info.latency, kQueueMs);
    Handle h = open(o, "ramp.wav");
    ASSERT_TRUE(o.e.ChannelPlay(h, false));
    auto out = o.render(10000);
    EXPECT_EQ(indexOf(out[0]), 0);
    EXPECT_EQ(indexOf(out[9999 * 2]), 9999);
    // The position is what has been heard; the mix is half a second further on.
    EXPECT_EQ(o.e.ChannelGetPosition(h, POS_BYTE), 10000u * 8);
    EXPECT_GE(o.e.ChannelGetPosition(h, POS_BYTE | POS_DECODE), (10000u + kQueued) * 8);

    ASSERT_TRUE(o.e.ChannelSetAttribute(h, ATTRIB_VOL, 0.5f));
    out = o.render(100);
    EXPECT_FLOAT_EQ(out[0], static_cast<float>(std::lround(ramp(10000, 0) * 32767) / 32768.0 * 0.5));

    // Pause: silence from the next frame, the position stays, and Play goes
    // on with the very next frame: nothing queued is lost or heard twice.
    ASSERT_TRUE(o.e.ChannelSetAttribute(h, ATTRIB_VOL, 1.0f));
    ASSERT_TRUE(o.e.ChannelPause(h));
    out = o.render(30000);
    EXPECT_EQ(*std::max_element(out.begin(), out.end()), 0.0f);
    EXPECT_EQ(o.e.ChannelGetPosition(h, POS_BYTE), 10100u * 8);
    ASSERT_TRUE(o.e.ChannelPlay(h, false));
    out = o.render(2);
    EXPECT_EQ(indexOf(out[0]), 10100);
    EXPECT_EQ(indexOf(out[2]), 10101);

    ASSERT_TRUE(o.e.ChannelSetPosition(h, 50000u * 8, POS_BYTE));
    EXPECT_EQ(o.e.ChannelGetPosition(h, POS_BYTE), 50000u * 8);
    out = o.render(1);
    EXPECT_EQ(indexOf(out[0]), 50000);

    ASSERT_TRUE(o.e.ChannelSetAttribute(h, ATTRIB_PAN, -1.0f));
    out = o.render(1);
    EXPECT_NE(out[0], 0.0f);
    EXPECT_EQ(out[1], 0.0f);

    ASSERT_TRUE(o.e.ChannelStop(h));
    out = o.render(100);
    EXPECT_EQ(*std::max_element(out.begin(), out.end()), 0.0f);
    EXPECT_EQ(o.e.ChannelGetPosition(h, POS_BYTE), 50002u * 8);

    // A channel started while the queue is full of silence is heard at once.
    Handle other = open(o, "ramp.wav");
    ASSERT_TRUE(o.e.ChannelPlay(other, false));
    out = o.render(1);
    EXPECT_EQ(indexOf(out[0]), 0);
    // And one freed while it plays is gone at once.
    ASSERT_TRUE(o.e.StreamFree(other));
    out = o.render(100);
    EXPECT_EQ(*std::max_element(out.begin(), out.end()), 0.0f);
}

TEST_F(QueuedOutput, ASlideStartsWhenItIsAskedForNotWhenTheQueueEnds) {
    writeWav(dir.at("dc.wav"), 44100, 2, 16, 2 * 44100, [](int64_t, int) { return 0.5; });
    Offline o(44100, AddOns::none, kQueueMs);
    Handle h = open(o, "dc.wav");
    ASSERT_TRUE(o.e.ChannelPlay(h, false));
    o.render(4410);
    ASSERT_TRUE(o.e.ChannelSlideAttribute(h, ATTRIB_VOL, 0.0f, 100));
    auto out = o.render(8820);
    EXPECT_NEAR(out[0], 0.5f, 0.01f);
    EXPECT_NEAR(out[2205 * 2], 0.25f, 0.01f);  // half way, 50 ms after it was asked for
    EXPECT_EQ(out[4500 * 2], 0.0f);
    float v = -1;
    ASSERT_TRUE(o.e.ChannelGetAttribute(h, ATTRIB_VOL, v));
    EXPECT_EQ(v, 0.0f);
    // A fade-out that stops ends the channel when it is heard to end.
    ASSERT_TRUE(o.e.ChannelSetAttribute(h, ATTRIB_VOL, 1.0f));
    ASSERT_TRUE(o.e.ChannelSlideAttribute(h, ATTRIB_VOL, -1.0f, 100));
    o.render(2205);
    EXPECT_EQ(o.e.ChannelIsActive(h), ACTIVE_PLAYING);
    o.render(2205 + 64);
    EXPECT_EQ(o.e.ChannelIsActive(h), ACTIVE_STOPPED);
}

// A quiet second, then a tone: what the spectrum shows and the end of the
// channel go with what is heard, half a second behind what is mixed.
TEST_F(QueuedOutput, SpectrumPositionAndEndFollowWhatIsHeard) {
    constexpr double kTone = 990.52734375;  // bin 23 of 1024 at 44.1 kHz
    writeWav(dir.at("burst.wav"), 44100, 2, 16, 2 * 44100,
             [](int64_t n, int) { return n < 44100 ? 0.0 : 0.5 * std::sin(2 * M_PI * kTone * n / 44100.0); });
    Offline o(44100, AddOns::none, kQueueMs);
    Handle h = open(o, "burst.wav");
    ASSERT_TRUE(o.e.ChannelPlay(h, false));
    float bins[512];
    o.render(44100 - 1024 - 4096);
    ASSERT_GT(o.e.ChannelGetPosition(h, POS_BYTE | POS_DECODE), 44100u * 8);  // the tone is mixed already
    ASSERT_EQ(o.e.ChannelGetData(h, bins, DATA_FFT1024), 1024 * 8);
    EXPECT_LT(bins[23], 1e-3f);
    o.render(4096);
    ASSERT_EQ(o.e.ChannelGetData(h, bins, DATA_FFT1024), 1024 * 8);
    EXPECT_LT(bins[23], 1e-3f);  // the window ends where the tone begins
    o.render(1024);
    EXPECT_EQ(o.e.ChannelGetPosition(h, POS_BYTE), 44100u * 8);
    ASSERT_EQ(o.e.ChannelGetData(h, bins, DATA_FFT1024), 1024 * 8);
    EXPECT_NEAR(bins[23], 0.25f, 0.005f);

    o.render(44100 - 4096);
    EXPECT_EQ(o.e.ChannelIsActive(h), ACTIVE_PLAYING);  // all of it is mixed, not all of it heard
    auto out = o.render(4096);
    EXPECT_NE(out[(4096 - 1) * 2 - 2], 0.0f);  // the last frame arrives
    EXPECT_EQ(o.e.ChannelIsActive(h), ACTIVE_STOPPED);
    EXPECT_EQ(o.e.ChannelGetPosition(h, POS_BYTE), o.e.ChannelGetLength(h, POS_BYTE));
}

// Going back over what the output holds runs the effects again from the state
// they had there: a change that changes nothing leaves the sound as it was,
// sample for sample, echoes and reverberation included; a real one changes
// it from the frame after what was heard.
TEST_F(QueuedOutput, EffectsRunAgainFromTheirStateWhereTheChangeIsHeard) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> noise(-0.3, 0.3);
    std::vector<double> samples(2 * 44100 * 2);
    for (double& v : samples) v = noise(rng);
    writeWav(dir.at("noise.wav"), 44100, 2, 16, 2 * 44100,
             [&](int64_t n, int c) { return samples[static_cast<size_t>(n) * 2 + static_cast<size_t>(c)]; });
    auto run = [&](int change) {
        Offline o(44100, AddOns::none, kQueueMs);
        Handle h = open(o, "noise.wav");
        std::vector<Handle> fx;
        for (int type : {FX_DX8_FLANGER, FX_DX8_CHORUS, FX_DX8_ECHO, FX_DX8_REVERB, FX_DX8_PARAMEQ, FX_DX8_PARAMEQ})
            fx.push_back(o.e.ChannelSetFX(h, type, 1));
        o.e.FXSetParameters(fx[4], DX8ParamEq{1000, 12, 6});
        o.e.FXSetParameters(fx[5], DX8ParamEq{8000, 12, -6});
        o.e.ChannelPlay(h, false);
        auto out = o.render(30011);
        if (change == 1) {  // every effect set to what it has
            DX8Flanger f;
            DX8Chorus c;
            DX8Echo e;
            DX8Reverb r;
            DX8ParamEq q;
            EXPECT_TRUE(o.e.FXGetParameters(fx[0], f) && o.e.FXSetParameters(fx[0], f));
            EXPECT_TRUE(o.e.FXGetParameters(fx[1], c) && o.e.FXSetParameters(fx[1], c));
            EXPECT_TRUE(o.e.FXGetParameters(fx[2], e) && o.e.FXSetParameters(fx[2], e));
            EXPECT_TRUE(o.e.FXGetParameters(fx[3], r) && o.e.FXSetParameters(fx[3], r));
            EXPECT_TRUE(o.e.FXGetParameters(fx[4], q) && o.e.FXSetParameters(fx[4], q));
        } else if (change == 2) {  // a louder echo
            DX8Echo e;
            EXPECT_TRUE(o.e.FXGetParameters(fx[2], e));
            e.fWetDryMix = 90;
            EXPECT_TRUE(o.e.FXSetParameters(fx[2], e));
        }
        auto more = o.render(30000);
        out.insert(out.end(), more.begin(), more.end());
        return out;
    };
    const auto plain = run(0), same = run(1), louder = run(2);
    ASSERT_EQ(plain.size(), same.size());
    size_t differ = 0;
    for (size_t i = 0; i < plain.size(); ++i)
        if (std::fabs(plain[i] - same[i]) > 1e-6f) ++differ;
    EXPECT_EQ(differ, 0u);
    // The louder echo: as before up to the change, and different once it has
    // come through the reverberation's shortest comb (45 ms), long before the
    // half second that was queued has passed.
    for (size_t i = 0; i < 30011 * 2; ++i) ASSERT_EQ(plain[i], louder[i]) << i;
    double change = 0;
    for (size_t i = (30011 + 2205) * 2; i < (30011 + 2205 + 441) * 2; ++i) change += std::fabs(plain[i] - louder[i]);
    EXPECT_GT(change / (441 * 2), 0.01);
}

}  // namespace
}  // namespace audio::test
