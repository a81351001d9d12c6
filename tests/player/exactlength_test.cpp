// Musepack SV8 lengths: the demuxer counts whole frames from its own idea
// of the length; the header's sample count (what mpcdec decodes) is exact,
// for the playlist and for playback alike.
#include <gtest/gtest.h>

#include "player/addmedia.h"
#include "player/exactlength.h"
#include "support/engine.h"
#include "support/process.h"
#include "support/tempdir.h"

TEST(ExactLength, MusepackLengthComesFromItsHeader) {
    testenv::TempDir d;
    const std::string wav = d.at("a.wav"), mpc = d.at("a.mpc");
    ASSERT_TRUE(testenv::ffmpeg("-f lavfi -i sine=frequency=440:duration=5.5:sample_rate=44100 -ac 2 " +
                                testenv::shellQuote(wav)));
    ASSERT_EQ(testenv::run("mpcenc --silent " + testenv::shellQuote(wav) + " " + testenv::shellQuote(mpc)).status, 0);
    constexpr int64_t kSamples = 242550;  // 5.5 s, as mpcdec decodes it

    testenv::Offline engine{44100, testenv::AddOns::all};
    const double demuxed = player::MeasureLength(engine.e, mpc);
    engine.e.SetLengthProvider(player::HeaderLengthProvider());
    EXPECT_DOUBLE_EQ(player::MeasureLength(engine.e, mpc), double(kSamples) / 44100);
    EXPECT_NE(demuxed, double(kSamples) / 44100);

    audio::Handle h = 0;
    ASSERT_NE(testenv::openLikePlayer(engine.e, mpc, h), "none");
    EXPECT_EQ(engine.e.ChannelGetLength(h, audio::POS_BYTE), uint64_t(kSamples) * 2 * sizeof(float));
    ASSERT_TRUE(engine.e.ChannelPlay(h, false));
    // Playback ends where the length says, not on the encoder's last whole
    // frame: the length the end of the decoding sets stays the same.
    engine.renderToEnd(h);
    EXPECT_EQ(engine.e.ChannelGetLength(h, audio::POS_BYTE), uint64_t(kSamples) * 2 * sizeof(float));
    EXPECT_EQ(engine.e.ChannelGetPosition(h, audio::POS_BYTE), uint64_t(kSamples) * 2 * sizeof(float));
}
