// WavPack, Musepack and Monkey's Audio headers written byte by byte.
#include <gtest/gtest.h>

#include "support/bytes.h"
#include "tags/core/stream.h"
#include "tags/properties/streamreaders.h"

using namespace tags;
using namespace testenv;

namespace {

std::string WavPack4(uint32_t flags, uint32_t samples, const std::string& metadata = {}) {
    std::string h = "wvpk" + le(24 + metadata.size(), 4) + le(0x0410, 2) + le(0, 2) + le(samples, 4) + le(0, 4) +
                    le(samples, 4) + le(flags, 4) + le(0, 4);
    return h + metadata + std::string(64, '\0');
}

std::string Sv7(uint8_t b10, uint8_t b11, uint8_t encoder, uint32_t frames = 1000) {
    std::string h = le(0x072B504D, 4) + le(frames, 4) + std::string(24, '\0');
    h[10] = char(b10), h[11] = char(b11), h[27] = char(encoder);
    // Room for the frames: each takes at least its 20-bit length.
    return h + std::string(3000, '\0');
}

// Seven bits a byte, the highest first.
std::string VarLen(uint64_t v) {
    std::string out(1, char(v & 0x7F));
    while (v >>= 7) out.insert(out.begin(), char(0x80 | (v & 0x7F)));
    return out;
}

// An SV8 stream of 44100 Hz stereo claiming `samples`, with `packets` audio
// packets of `payload` bytes (4^blockPower frames each at most).
std::string Sv8(uint64_t samples, int blockPower, int packets, size_t payload, const std::string& tail = {}) {
    const std::string body =
        std::string("\x40\xAA\x2B\xF8\x08", 5) + VarLen(samples) + '\0' + char(0x1B) + char(0x10 | blockPower);
    std::string out = "MPCK" + std::string("SH") + char(3 + body.size()) + body;
    for (int i = 0; i < packets; ++i) out += "AP" + VarLen(3 + payload) + std::string(payload, '\x55');
    return out + tail;
}

std::string Ape3990(uint16_t level, uint32_t frames, uint32_t finalBlocks) {
    std::string d = "MAC " + le(3990, 2) + le(0, 2) + le(52, 4) + le(24, 4) + std::string(36, '\0');
    std::string h = le(level, 2) + le(0, 2) + le(73728, 4) + le(finalBlocks, 4) + le(frames, 4) + le(16, 2) + le(2, 2) +
                    le(44100, 4);
    return d + h + std::string(1000, '\0');
}

}  // namespace

TEST(WavPackHeader, ReadsVersion4BlocksAndVersion3Wave) {
    // 16-bit stereo at 44100 Hz (rate index 9), the config block saying "high".
    TMemoryStream m(WavPack4(1 | 9u << 23, 441000, std::string("\x65\x02\x08\x00\x00\x00", 6)));
    TWAVPackfile w;
    ASSERT_TRUE(w.LoadFromStream(m, 0));
    EXPECT_TRUE(w.FValid);
    EXPECT_EQ(w.FChannels, 2u);
    EXPECT_EQ(w.FBits, 16u);
    EXPECT_EQ(w.FSampleRate, 44100u);
    EXPECT_EQ(w.FEncoder, "lossless (high)");
    EXPECT_DOUBLE_EQ(w.FDuration, 10.0);

    // 24-bit mono, hybrid; a rate index past the table means 44100; an
    // unknown length (all ones) is no length rather than 27 hours.
    TMemoryStream mono(WavPack4(2 | 4 | 8 | 15u << 23, 0xFFFFFFFF));
    ASSERT_TRUE(w.LoadFromStream(mono, 0));
    EXPECT_EQ(w.FChannels, 1u);
    EXPECT_EQ(w.FBits, 24u);
    EXPECT_EQ(w.FSampleRate, 44100u);
    EXPECT_EQ(w.FEncoder, "hybrid lossy");
    EXPECT_EQ(w.FDuration, 0);

    // A plain PCM WAVE file: the format chunk's values, no encoder.
    const std::string fmt =
        "fmt " + le(16, 4) + le(1, 2) + le(2, 2) + le(48000, 4) + le(192000, 4) + le(4, 2) + le(16, 2);
    TMemoryStream wave("RIFF" + le(4 + fmt.size() + 8 + 16, 4) + "WAVE" + fmt + "data" + le(16, 4) +
                       std::string(16, '\0'));
    ASSERT_TRUE(w.LoadFromStream(wave, 0));
    EXPECT_TRUE(w.FValid);
    EXPECT_EQ(w.FSampleRate, 48000u);
    EXPECT_EQ(w.FChannels, 2u);
    EXPECT_EQ(w.FEncoder, "");

    TMemoryStream junk(std::string("OggS") + std::string(100, '\0'));
    EXPECT_FALSE(w.LoadFromStream(junk, 0));
    EXPECT_FALSE(w.FValid);
}

TEST(MusepackHeader, ReadsSv7AndSv8) {
    struct Case {
        uint8_t encoder;
        const char* text;
    } cases[] = {{116, "1.16 Beta"}, {110, "1.1 Release"}, {115, "1.15 --Alpha--"}};
    for (const Case& c : cases) {
        TMemoryStream m(Sv7(0xB0, 0x40, c.encoder));
        TMPEGplus p;
        ASSERT_TRUE(p.LoadFromStream(m, 0, 0));
        EXPECT_EQ(p.FEncoder, c.text);
        EXPECT_EQ(p.FStreamVersion, 7);
        EXPECT_EQ(p.Profile(), "Xtreme");
        EXPECT_EQ(p.ChannelMode(), "Joint Stereo");
        EXPECT_DOUBLE_EQ(p.Duration(), 1000 * 1152 / 44100.0);
    }
    // Without encoder and profile the stream is not believed.
    TMemoryStream bare(Sv7(0x00, 0x00, 0));
    TMPEGplus p;
    EXPECT_TRUE(p.LoadFromStream(bare, 0, 0));
    EXPECT_FALSE(p.FValid);

    // SV8: 242550 samples as a variable-length number, 44100 Hz, channel byte 0x10.
    const std::string sh = "MPCKSH" + std::string("\x0E\x40\xAA\x2B\xF8\x08\x8E\xE6\x76\x00\x1B\x10", 12);
    TMemoryStream sv8(Sv8(242550, 0, 211, 60));
    ASSERT_TRUE(p.LoadFromStream(sv8, 0, 0));
    EXPECT_TRUE(p.FSV8);
    EXPECT_EQ(p.FSampleCount, 242550);
    EXPECT_EQ(p.FChannelCount, 2);
    EXPECT_DOUBLE_EQ(p.Duration(), 5.5);
    // Tags said to be larger than the file leave no audio to rate.
    sv8.SetPosition(0);
    ASSERT_TRUE(p.LoadFromStream(sv8, 0, 1 << 20));
    EXPECT_EQ(p.BitRate(), 0u);

    // Streams that end early: inside the header, inside a number.
    for (const std::string& cut : {std::string("MP+\x07", 4) + std::string(20, '\0'), sh.substr(0, 12)}) {
        TMemoryStream m(cut);
        EXPECT_FALSE(p.LoadFromStream(m, 0, 0));
        EXPECT_EQ(p.Duration(), 0);
    }
}

// A length no bigger than the file can hold: a damaged or crafted count
// never makes hours of a few bytes.
TEST(MusepackHeader, LengthsAreBoundByWhatTheStreamHolds) {
    const uint64_t crafted = uint64_t(1) << 40;
    struct Case {
        const char* what;
        std::string bytes;
        int64_t samples;
    } cases[] = {
        {"SV8 whose audio packets hold its count", Sv8(242550, 0, 211, 60), 242550},
        {"SV8 count past its packets of one frame", Sv8(crafted, 0, 211, 60), 211 * 1152},
        {"SV8 packets of 4^7 frames, a bit a frame", Sv8(crafted, 7, 2, 10), 2 * 81 * 1152},
        {"SV8 without audio packets", Sv8(crafted, 0, 0, 0, std::string(100, '\0')), 0},
        // Dense enough to be believed without a look at its packets.
        {"SV8 of a plausible bit rate", Sv8(3 * 1152, 0, 0, 0, std::string(400, 'x')), 3 * 1152},
        {"SV7 count of 2^32 - 1", Sv7(0xB0, 0x40, 116, 0xFFFFFFFF), (3032 * 8 / 20 + 1) * 1152},
        {"SV7 whose frames fit", Sv7(0xB0, 0x40, 116, 1000), 1000 * 1152},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TMemoryStream m(c.bytes);
        TMPEGplus p;
        ASSERT_TRUE(p.LoadFromStream(m, 0, 0));
        EXPECT_EQ(p.FSV8 ? p.FSampleCount : int64_t(p.FFrameCount) * 1152, c.samples);
        EXPECT_DOUBLE_EQ(p.Duration(), double(c.samples) / 44100);
    }
}

TEST(MonkeyHeader, ReadsNewAndOldHeaders) {
    struct Case {
        uint16_t level;
        const char* text;
    } cases[] = {{2000, "Normal"}, {2500, "2500"}, {5000, "Insane"}};
    for (const Case& c : cases) {
        TMemoryStream m(Ape3990(c.level, 3, 1000));
        TMonkey a;
        ASSERT_TRUE(a.LoadFromStream(m, 0, 0));
        EXPECT_EQ(a.FVersionStr, "3.99");
        EXPECT_EQ(a.FCompressionModeStr, c.text);
        EXPECT_EQ(a.FTotalSamples, 2 * 73728 + 1000);
        EXPECT_DOUBLE_EQ(a.FDuration, (2 * 73728 + 1000) / 44100.0);
    }
    // Version 3970: the old header, 294912 blocks a frame, 8-bit by flag.
    std::string old = "MAC " + le(3970, 2) + le(3000, 2) + le(0x21, 2) + le(1, 2) + le(22050, 4) + le(0, 8) + le(2, 4) +
                      le(50, 4) + le(64, 4);
    TMemoryStream m(old + std::string(100, '\0'));
    TMonkey a;
    ASSERT_TRUE(a.LoadFromStream(m, 0, 0));
    EXPECT_EQ(a.FBits, 8u);
    EXPECT_TRUE(a.FHasPeakLevel);
    EXPECT_EQ(a.FPeakLevel, 64u);
    EXPECT_EQ(a.FTotalSamples, 294912 + 50);
    EXPECT_EQ(a.FCompressionModeStr, "High");

    TMemoryStream cut(std::string("MAC ") + le(3990, 2) + std::string(10, '\0'));
    EXPECT_FALSE(a.LoadFromStream(cut, 0, 0));
    EXPECT_FALSE(a.FValid);
}
