// Stream properties behind an ID3v2 tag from crafted files: MPEG header
// decoding, the Xing/LAME/VBRI headers, counting frames, headers that lie,
// and the DSD containers.
#include <gtest/gtest.h>

#include "support/bytes.h"
#include "tags/core/stream.h"
#include "tags/id3v2/id3v2library.h"
#include "tags/id3v2/mpegaudio.h"

using namespace tags;
using namespace testenv;

namespace {

// One frame of silence-like bytes with the given header.
std::string Frame(uint32_t header) {
    TMPEGHeader h;
    const uint32_t len = DecodeMPEGHeader(header, h);
    std::string f = be(header, 4);
    f.resize(len, '\0');
    return f;
}

constexpr uint32_t k128 = 0xFFFB9044;  // MPEG-1 Layer III, 128 kbit/s, 44100 Hz, joint stereo
constexpr uint32_t k64 = 0xFFFB5044;   // the same at 64 kbit/s
constexpr uint32_t k160 = 0xFFFBA044;  // the same at 160 kbit/s

std::string Frames(uint32_t header, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += Frame(header);
    return s;
}

// A VBR stream: bit rates change from frame to frame.
std::string VaryingFrames(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += Frame(i % 3 == 0 ? k64 : i % 3 == 1 ? k128 : k160);
    return s;
}

// The first frame of a Xing/Info stream: the header after the side
// information, then the LAME extension.
std::string XingFrame(const char* id, uint32_t frames, const std::string& delayPadding = "\0\0\0") {
    std::string f = Frame(k128);
    std::string x = std::string(id, 4) + be(0x0F, 4) + be(frames, 4) + be(0, 4) + std::string(100, '\0') + be(0, 4);
    x += "LAME3.100" + std::string(12, '\0') + delayPadding + std::string(12, '\0');
    f.replace(4 + 32, x.size(), x);
    return f;
}

std::string VbriFrame(uint32_t frames, uint16_t entries) {
    std::string f = Frame(k128);
    const std::string v =
        "VBRI" + be(1, 2) + be(0, 2) + be(75, 2) + be(0, 4) + be(frames, 4) + be(entries, 2) + be(1, 2) + be(4, 2);
    f.replace(36, v.size(), v);
    return f;
}

struct Loaded {
    TSourceFileType type;
    double playTime;
    int64_t samples;
    uint32_t bitRate;
    TMPEGHeader info;
};

Loaded Load(std::string bytes) {
    TMemoryStream m(std::move(bytes));
    TID3v2Tag tag;
    tag.LoadFromStream(m);
    return {tag.SourceFileType(), tag.PlayTime(), tag.SampleCount(), tag.BitRate(), tag.MPEGInfo};
}

}  // namespace

TEST(MPEGHeader, DecodesVersionsLayersAndLengths) {
    struct Case {
        uint32_t header;
        TMPEGVersion version;
        TMPEGLayer layer;
        uint32_t bitRate, sampleRate, length;
    } cases[] = {
        {0xFFFB9000, tmpegv1, tmpegl3, 128, 44100, 417},
        {0xFFFB9200, tmpegv1, tmpegl3, 128, 44100, 418},  // padding
        {0xFFE35000, tmpegv25, tmpegl3, 40, 11025, 261},  // 72000 * 40 / 11025
        {0xFFF39000, tmpegv2, tmpegl3, 80, 22050, 261},
        {0xFFF5A400, tmpegv2, tmpegl2, 96, 24000, 576},  // MPEG-2 Layer II keeps 1152 samples a frame
        {0xFFFDA000, tmpegv1, tmpegl2, 192, 44100, 626},
        {0xFFFF9400, tmpegv1, tmpegl1, 288, 48000, 288},  // Layer I counts in 4-byte slots
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        TMPEGHeader h;
        EXPECT_EQ(DecodeMPEGHeader(c.header, h), c.length);
        EXPECT_EQ(h.Version, c.version);
        EXPECT_EQ(h.Layer, c.layer);
        EXPECT_EQ(h.BitRate, c.bitRate);
        EXPECT_EQ(h.SampleRate, c.sampleRate);
    }
    // Not frames: free format, bit-rate index 15, reserved version, layer
    // and sample rate, and no sync.
    for (uint32_t bad : {0xFFFB0000u, 0xFFFBF000u, 0xFFEB9000u, 0xFFF99000u, 0xFFFB9C00u, 0xFF7B9000u}) {
        TMPEGHeader h;
        EXPECT_EQ(DecodeMPEGHeader(bad, h), 0u) << std::hex << bad;
    }
    TMPEGHeader free;
    DecodeMPEGHeader(0xFFFB0000, free);
    EXPECT_EQ(free.BitRate, 0xFFFFu);
}

TEST(MPEGStream, ReadsXingAndLameHeaders) {
    // 24 04 5C: a delay of 576 samples and a padding of 1116.
    const Loaded v = Load(XingFrame("Xing", 100, "\x24\x04\x5C") + VaryingFrames(100));
    EXPECT_EQ(v.type, sftMPEG);
    EXPECT_TRUE(v.info.HasXing && v.info.VBR);
    EXPECT_EQ(v.info.EncoderShortVersionString, "LAME3.100");
    EXPECT_EQ(v.info.EncoderDelay, 576u);
    EXPECT_EQ(v.info.EncoderPadding, 1116u);
    EXPECT_EQ(v.samples, 100 * 1152 - 576 - 1116);
    EXPECT_DOUBLE_EQ(v.playTime, double(100 * 1152 - 576 - 1116) / 44100);

    const Loaded info = Load(XingFrame("Info", 50) + Frames(k128, 50));
    EXPECT_TRUE(info.info.HasInfo);
    EXPECT_FALSE(info.info.VBR);
    EXPECT_EQ(info.samples, 50 * 1152);
    EXPECT_EQ(info.bitRate, 128u);
}

TEST(MPEGStream, CountsTheFramesOfVbrWithoutHeader) {
    // Behind an ID3v2 tag and garbage that is not a frame, and before an ID3v1 tag.
    std::string tag = "ID3" + std::string("\x03\x00\x00", 3) + be(0, 3) + be(20, 1) + std::string(20, '\0');
    const Loaded v = Load(tag + "junk" + VaryingFrames(301) + "TAG" + std::string(125, ' '));
    EXPECT_EQ(v.type, sftMPEG);
    EXPECT_TRUE(v.info.VBR);
    EXPECT_EQ(v.samples, 301 * 1152);
    EXPECT_DOUBLE_EQ(v.playTime, 301 * 1152 / 44100.0);
}

TEST(MPEGStream, EstimatesCbrFromTheAudioBytes) {
    // The ID3v1 tag is not audio: exactly 100 frames of 417 bytes remain.
    const Loaded c = Load(Frames(0xFFFB9000, 100) + "TAG" + std::string(125, ' '));
    EXPECT_EQ(c.samples, 0);
    EXPECT_DOUBLE_EQ(c.playTime, 100 * 417 * 8 / 128000.0);
    EXPECT_EQ(c.bitRate, 128u);
}

TEST(MPEGStream, HeadersThatLieAreNotBelieved) {
    // Frame counts no file of this size holds, and a VBRI table that runs
    // past the file: the frames themselves are counted.
    const std::string frames = VaryingFrames(90);
    const double exact = 90 * 1152 / 44100.0;
    for (uint32_t count : {0u, 0xFFFFFFFFu, 1000000u}) {
        SCOPED_TRACE(count);
        const Loaded x = Load(XingFrame("Xing", count) + frames);
        EXPECT_DOUBLE_EQ(x.playTime, exact);
        EXPECT_EQ(x.info.FrameCount, 90);
    }
    const Loaded v = Load(VbriFrame(90, 60000) + frames);
    EXPECT_FALSE(v.info.HasVBRI);
    EXPECT_DOUBLE_EQ(v.playTime, (90 + 1) * 1152 / 44100.0);  // the frame that held it is audio then
    const Loaded good = Load(VbriFrame(90, 10) + frames);
    EXPECT_TRUE(good.info.HasVBRI);
    EXPECT_DOUBLE_EQ(good.playTime, exact);
}

TEST(MPEGStream, RefusesWhatIsNotAStream) {
    // A single frame, free format, and Layer I bytes that are a lone pair.
    for (const std::string& bytes :
         {Frame(k128) + std::string(100, '\0'), Frames(0xFFFB0000, 1) + std::string(2000, 'x'),
          std::string("\xFF\xFE\x00\x00", 4) + std::string(1000, '\0')}) {
        const Loaded l = Load(bytes);
        EXPECT_EQ(l.type, sftUnknown);
        EXPECT_EQ(l.playTime, 0);
    }
}

namespace {

// Two channels of 1-bit DSD at 2822400 Hz with `bytes` data bytes a channel;
// the header says `claimed` samples.
std::string Dsf(uint64_t claimed, size_t bytes, uint32_t channels = 2, uint32_t rate = 2822400, uint32_t bits = 1) {
    const std::string data(bytes * 2, '\x69');
    const std::string fmt = "fmt " + le(52, 8) + le(1, 4) + le(0, 4) + le(2, 4) + le(channels, 4) + le(rate, 4) +
                            le(bits, 4) + le(claimed, 8) + le(4096, 4) + le(0, 4);
    const std::string chunk = "data" + le(12 + data.size(), 8) + data;
    return "DSD " + le(28, 8) + le(28 + fmt.size() + chunk.size(), 8) + le(0, 8) + fmt + chunk;
}

std::string DffChunk(const std::string& id, const std::string& data) {
    return id + be(data.size(), 8) + data + (data.size() % 2 ? std::string(1, '\0') : "");
}

}  // namespace

TEST(DSDProperties, DsfAndDffHeaders) {
    const Loaded dsf = Load(Dsf(8192 * 8, 8192));
    EXPECT_EQ(dsf.type, sftDSF);
    EXPECT_EQ(dsf.samples, 8192 * 8);
    EXPECT_DOUBLE_EQ(dsf.playTime, 8192 * 8 / 2822400.0);
    EXPECT_EQ(dsf.bitRate, 5645u);  // 2 channels of 2822.4 kbit/s

    // A header claiming hours of samples the file does not hold.
    const Loaded lying = Load(Dsf(uint64_t(1) << 40, 8192));
    EXPECT_EQ(lying.samples, 8192 * 8);

    // Rate and sample width at their largest: the bit rate no integer holds
    // is saturated, never undefined.
    const Loaded huge = Load(Dsf(8192, 8192, 1, 0xFFFFFFFF, 0xFFFFFFFF));
    EXPECT_EQ(huge.samples, 8192);
    EXPECT_EQ(huge.bitRate, 0xFFFFFFFFu);

    const std::string prop = "SND " + DffChunk("FS  ", be(2822400, 4)) + DffChunk("CHNL", be(2, 2) + "SLFTSRGT") +
                             DffChunk("CMPR", "DSD " + std::string(1, '\x0E') + "not compressed" + '\0');
    const std::string body = "DSD " + DffChunk("FVER", be(0x01050000, 4)) + DffChunk("PROP", prop) +
                             DffChunk("DSD ", std::string(16384, 'i'));
    TMemoryStream m("FRM8" + be(body.size(), 8) + body);
    TID3v2Tag tag;
    tag.LoadFromStream(m);
    EXPECT_EQ(tag.SourceFileType(), sftDFF);
    EXPECT_EQ(tag.DFFInfo->FormatVersion, "1.5");
    EXPECT_EQ(tag.DFFInfo->CompressionName, "Not Compressed");
    EXPECT_EQ(tag.SampleCount(), 16384 * 8 / 2);
    EXPECT_DOUBLE_EQ(tag.PlayTime(), 16384 * 4 / 2822400.0);
}
