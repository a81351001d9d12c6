// The lengths the playlist shows, measured as adding media measures them.
// Musepack SV8: the demuxer counts whole frames from its own idea of the
// length; the header's sample count (what mpcdec decodes) is exact, for the
// playlist and for playback alike.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "player/addmedia.h"
#include "player/exactlength.h"
#include "support/engine.h"
#include "support/files.h"
#include "support/process.h"
#include "support/tempdir.h"
#include "tags/facade/tagslibrary.h"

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

namespace {

// Samples per channel that ffmpeg decodes from the file.
int64_t DecodedSamples(const std::string& path) {
    const testenv::Output o =
        testenv::run("ffmpeg -nostdin -v error -i " + testenv::shellQuote(path) + " -ac 1 -f s16le - | wc -c");
    EXPECT_EQ(o.status, 0) << o.err;
    return std::atoll(o.out.c_str()) / 2;
}

void Append(std::string& out, uint64_t v, int bytes, bool bigEndian) {
    for (int i = 0; i < bytes; ++i) out.push_back(char(v >> (8 * (bigEndian ? bytes - 1 - i : i))));
}
void Append(std::string& out, const char* id) { out.append(id, 4); }

// DSD64 stereo of `samples` one-bit samples per channel, in whole 4096-byte
// blocks as the format stores them: the last block is padded, and only the
// header's sample count tells where the music ends.
std::string Dsf(uint64_t samples) {
    const uint64_t block = 4096, blocks = (samples / 8 + block - 1) / block, data = 12 + blocks * block * 2;
    std::string out;
    Append(out, "DSD "), Append(out, 28, 8, false), Append(out, 28 + 52 + data, 8, false), Append(out, 0, 8, false);
    Append(out, "fmt "), Append(out, 52, 8, false), Append(out, 1, 4, false), Append(out, 0, 4, false);
    Append(out, 2, 4, false), Append(out, 2, 4, false), Append(out, 2822400, 4, false), Append(out, 1, 4, false);
    Append(out, samples, 8, false), Append(out, block, 4, false), Append(out, 0, 4, false);
    Append(out, "data"), Append(out, data, 8, false);
    out.resize(out.size() + data - 12, 0x69);  // DSD silence
    return out;
}

// A DSDIFF file of DSD64 stereo with `bytes` bytes per channel.
std::string Dff(uint64_t bytes) {
    std::string prop;
    Append(prop, "SND ");
    Append(prop, "FS  "), Append(prop, 4, 8, true), Append(prop, 2822400, 4, true);
    Append(prop, "CHNL"), Append(prop, 10, 8, true), Append(prop, 2, 2, true), Append(prop, "SLFT"),
        Append(prop, "SRGT");
    const std::string name = "not compressed";
    Append(prop, "CMPR"), Append(prop, 4 + 1 + name.size(), 8, true), Append(prop, "DSD "),
        prop.push_back(char(name.size()));
    prop += name;
    if (prop.size() % 2) prop.push_back(0);
    std::string body;
    Append(body, "DSD ");
    Append(body, "FVER"), Append(body, 4, 8, true), Append(body, 0x01050000, 4, true);
    Append(body, "PROP"), Append(body, prop.size(), 8, true), body += prop;
    Append(body, "DSD "), Append(body, bytes * 2, 8, true), body.resize(body.size() + bytes * 2, 0x69);
    std::string out;
    Append(out, "FRM8"), Append(out, body.size(), 8, true), out += body;
    return out;
}

}  // namespace

// What the playlist shows for a file is MeasureLength's figure: for MPEG
// audio the frames counted one by one, less the encoder's delay and padding
// where a LAME header gives them, so that VBR files without a Xing header
// are exact too; the tag library's own count agrees.
TEST(ExactLength, PlaylistLengthsOfMp3FilesAreTheDecodedLength) {
    testenv::TempDir d;
    const std::string wav = d.at("a.wav");
    // Loudness that wanders, so that VBR frames vary.
    ASSERT_TRUE(
        testenv::ffmpeg("-f lavfi -i anoisesrc=color=pink:amplitude=0.3:duration=6.3 -af "
                        "\"volume='0.2+0.8*abs(sin(t))':eval=frame\" -ac 2 -ar 44100 " +
                        testenv::shellQuote(wav)));
    testenv::Offline engine{44100, testenv::AddOns::all};
    engine.e.SetLengthProvider(player::HeaderLengthProvider());
    for (const std::string options : {"-V 2", "-V 4 -t", "-b 128", "-b 128 -t"}) {
        SCOPED_TRACE(options);
        const std::string mp3 = d.at("a.mp3");
        ASSERT_EQ(
            testenv::run("lame --quiet " + options + " " + testenv::shellQuote(wav) + " " + testenv::shellQuote(mp3))
                .status,
            0);
        const int64_t decoded = DecodedSamples(mp3);
        EXPECT_DOUBLE_EQ(player::MeasureLength(engine.e, mp3), double(decoded) / 44100);
        tags::TTags tags;
        ASSERT_EQ(tags.LoadFromFile(mp3), tags::trSuccess);
        // Without an Info header a CBR length is the file's size at its bit
        // rate: within a frame.
        if (options == "-b 128 -t") EXPECT_NEAR(tags.SourceAudioAttributes.PlayTime(), double(decoded) / 44100, 0.027);
        else EXPECT_EQ(tags.SourceAudioAttributes.SampleCount(), decoded);
    }
}

// DSD files written byte by byte (no encoder ships with the system): a DSF
// ends at its header's sample count, not at its padded last block; a DFF at
// the end of its sound data.
TEST(ExactLength, PlaylistLengthsOfDsdFiles) {
    testenv::TempDir d;
    testenv::Offline engine{44100, testenv::AddOns::all};
    engine.e.SetLengthProvider(player::HeaderLengthProvider());
    // The engine plays DSD as PCM at its own rate and counts whole samples of it.
    constexpr double kOneSample = 1.0 / 44100;
    const uint64_t dsfSamples = 2822400 + 12345 * 8 + 3;  // not a whole block, nor a whole byte
    ASSERT_TRUE(testenv::writeFile(d.at("a.dsf"), Dsf(dsfSamples)));
    EXPECT_NEAR(player::MeasureLength(engine.e, d.at("a.dsf")), double(dsfSamples) / 2822400, kOneSample);
    const uint64_t dffBytes = 352800 + 777;
    ASSERT_TRUE(testenv::writeFile(d.at("a.dff"), Dff(dffBytes)));
    EXPECT_NEAR(player::MeasureLength(engine.e, d.at("a.dff")), double(dffBytes * 8) / 2822400, kOneSample);
}
