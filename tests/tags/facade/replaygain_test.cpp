/*
 * Unit tests for the ReplayGain text parsers and formatters, and for ReadReplayGain over ID3v2
 * TXXX and RVA2 frames. The text tests pin the accepted forms: gains within ±60 dB with a
 * case-insensitive dB unit, peaks above 0 up to 100, and R128 integers in Q7.8 offset by +5 dB.
 * ID3v2File builds a tag from its two frame lists, saves it into memory, loads that through TTags
 * and returns what ReadReplayGain finds. The read tests cover name case, RVA2 master-channel
 * decoding, text fields taking precedence over RVA2, and logging of refused values.
 */
#include "tags/facade/replaygain.h"

#include "tags/facade/tagslibrary.h"
#include "tags/id3v2/id3v2library.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/logcapture.h"

using namespace tags;

namespace {

// An RVA2 frame's data: identification, then one channel of `type`.
std::string RVA2(const std::string& id, uint8_t type, int16_t adjustment, uint8_t bits, const std::string& peak) {
    // Layout: identification, NUL, channel type, a big-endian signed adjustment in 1/512 dB, the
    // peak's bit count, then the peak bytes; -6 * 512 = -3072 = 0xF400 gives bytes F4 00, and the
    // cast to uint16_t keeps the shift off a negative value.
    std::string d = id + '\0';
    d += static_cast<char>(type);
    d += static_cast<char>(static_cast<uint16_t>(adjustment) >> 8);
    d += static_cast<char>(adjustment & 0xFF);
    d += static_cast<char>(bits);
    return d + peak;
}

// An MP3-like stream with an ID3v2 tag of these TXXX and RVA2 frames, loaded.
struct ID3v2File {
    std::vector<std::pair<std::string, std::string>> txxx;
    std::vector<std::string> rva2;

    TReplayGain Read() {
        TID3v2Tag id3;
        for (auto& [description, text] : txxx) {
            int64_t i = id3.AddFrame(std::string_view("TXXX"));
            id3.SetUserDefinedTextInformation(i, description, text);
        }
        // RVA2 has no typed setter here, so the raw frame body is assigned directly.
        for (const std::string& data : rva2) id3.AddFrameEx("RVA2")->Data() = data;
        // The tag is saved at the front of 4096 zero bytes, and the whole buffer is then loaded
        // from memory.
        TMemoryStream file(std::string(4096, '\0'));
        EXPECT_EQ(id3.SaveToStream(file), ID3V2LIBRARY_SUCCESS);
        TTags tags;
        // EXPECT rather than ASSERT, because gtest's ASSERT only compiles in functions returning
        // void.
        EXPECT_EQ(tags.LoadFromMemory(file.Bytes().data(), static_cast<int32_t>(file.Bytes().size())), trSuccess);
        return ReadReplayGain(tags);
    }
};

}  // namespace

TEST(ReplayGainText, GainsNeedANumberAndTheUnit) {
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"-6.53 dB", -6.53}, {"+3.2 dB", 3.2}, {"  -1.00dB ", -1.0}, {"0 DB", 0.0},   {"-59.9 db", -59.9},
        {"60 dB", 60.0},     {"1e1 dB", 10.0}, {"abc dB", {}},       {"-6,5 dB", {}}, {"-6.5", {}},
        {"-6.5 dBFS", {}},   {"nan dB", {}},   {"inf dB", {}},       {"-inf dB", {}}, {"60.01 dB", {}},
        {"-1000 dB", {}},    {"", {}},         {" dB", {}},          {"--6 dB", {}},  {"+-6 dB", {}},
        {"6 dB extra", {}},  {"6 6 dB", {}},   {"0x10 dB", {}},
    };
    // Spaces around the text and a missing space before the unit are allowed, and the unit ignores
    // case; 60 passes but 60.01 fails, and commas, hex, doubled signs and trailing words are
    // refused.
    for (auto [text, expected] : cases) EXPECT_EQ(ParseReplayGainGain(text), expected) << '"' << text << '"';
}

TEST(ReplayGainText, PeaksArePositiveAndBounded) {
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"0.988547", 0.988547}, {" 1.2 ", 1.2}, {"1e-3", 0.001}, {"+0.5", 0.5}, {"100", 100.0}, {"0", {}},
        {"-0.5", {}},           {"nan", {}},    {"inf", {}},     {"1,2", {}},   {"abc", {}},    {"", {}},
        {"100.5", {}},          {"0.5 dB", {}},
    };
    // Zero and negatives are refused; 100 is the largest peak accepted, so 100.5 fails, as does
    // any unit.
    for (auto [text, expected] : cases) EXPECT_EQ(ParseReplayGainPeak(text), expected) << '"' << text << '"';
}

TEST(ReplayGainText, R128GainsAreQ78RelativeToMinus23LUFS) {
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"0", 5.0},     {"-2560", -5.0}, {"256", 6.0},     {"-1", 5 - 1 / 256.0}, {"-16640", -60.0},
        {"-16641", {}}, {"14080", 60.0}, {"14081", {}},    {"40000", {}},         {"1.5", {}},
        {"abc", {}},    {"", {}},        {"-2560 dB", {}},
    };
    // Gain = value / 256 + 5: -16640 / 256 = -65 gives -60 and 14080 / 256 = 55 gives 60, so one
    // step beyond either end is refused; only plain integers parse.
    for (auto [text, expected] : cases) EXPECT_EQ(ParseR128Gain(text), expected) << '"' << text << '"';
}

TEST(ReplayGainText, WrittenTextsReadBackTheSame) {
    EXPECT_EQ(FormatReplayGainGain(-6.534), "-6.53 dB");
    EXPECT_EQ(FormatReplayGainGain(4.0), "4.00 dB");
    // Values that round to zero print without a minus sign.
    EXPECT_EQ(FormatReplayGainGain(-0.001), "0.00 dB");
    EXPECT_EQ(FormatReplayGainPeak(0.98854712), "0.988547");
    EXPECT_EQ(FormatR128Gain(5), "0");
    EXPECT_EQ(FormatR128Gain(-6.53), "-2952");  // (-6.53 - 5) * 256 = -2951.68
    for (double gain : {-12.25, 0.5, 7.75}) {
        EXPECT_NEAR(*ParseReplayGainGain(FormatReplayGainGain(gain)), gain, 0.005);
        // Tolerances are half of each format's last step: 0.005 for two decimals and 1/512 for
        // Q7.8.
        EXPECT_NEAR(*ParseR128Gain(FormatR128Gain(gain)), gain, 1 / 512.0);
    }
}

TEST(ReplayGainRead, TextFieldsComeInAnyCase) {
    ID3v2File f;
    f.txxx = {{"replaygain_track_gain", "-7.50 dB"},
              {"REPLAYGAIN_TRACK_PEAK", "0.912"},
              {"ReplayGain_Album_Gain", "-8.25 dB"},
              {"replaygain_album_peak", "0.998"}};
    TReplayGain rg = f.Read();
    EXPECT_EQ(rg.TrackGain, -7.5);
    EXPECT_EQ(rg.TrackPeak, 0.912);
    EXPECT_EQ(rg.AlbumGain, -8.25);
    EXPECT_EQ(rg.AlbumPeak, 0.998);
    EXPECT_FALSE(rg.OpusOutputGain);
}

TEST(ReplayGainRead, RVA2GivesTrackAndAlbumFromTheMasterChannel) {
    ID3v2File f;
    // Front right first (type 3), then the master volume: -6 dB, peak 0.5 in 16 bits.
    std::string track = RVA2("track", 3, 512, 16, "\x7F\xFF");
    // substr(1) drops the NUL that the empty identification leaves, appending a master channel
    // (type 1) at -3072 / 512 = -6 dB with peak 0x4000 / 32768 = 0.5; the front-right channel's +1
    // dB is ignored.
    track += RVA2("", 1, -6 * 512, 16, std::string("\x40\x00", 2)).substr(1);
    // 1792 / 512 = 3.5 dB; the upper-case identification still matches the album.
    f.rva2 = {track, RVA2("ALBUM", 1, 3 * 512 + 256, 0, "")};
    TReplayGain rg = f.Read();
    EXPECT_EQ(rg.TrackGain, -6.0);
    EXPECT_EQ(rg.TrackPeak, 0.5);
    EXPECT_EQ(rg.AlbumGain, 3.5);
    EXPECT_FALSE(rg.AlbumPeak);  // no bits: no peak
}

TEST(ReplayGainRead, TextFieldsWinOverRVA2) {
    ID3v2File f;
    f.txxx = {{"REPLAYGAIN_TRACK_GAIN", "-2.00 dB"}};
    // Only the track gain has a text field; the album gain still falls back to RVA2.
    f.rva2 = {RVA2("track", 1, -6 * 512, 16, std::string("\x40\x00", 2)), RVA2("album", 1, -4 * 512, 0, "")};
    TReplayGain rg = f.Read();
    EXPECT_EQ(rg.TrackGain, -2.0);
    EXPECT_FALSE(rg.TrackPeak);  // the text field's source has none; RVA2's is not mixed in
    EXPECT_EQ(rg.AlbumGain, -4.0);
}

TEST(ReplayGainRead, UnusableValuesAreLeftOutAndLogged) {
    ID3v2File f;
    f.txxx = {{"REPLAYGAIN_TRACK_GAIN", "+95.00 dB"},
              {"REPLAYGAIN_TRACK_PEAK", "0"},
              {"REPLAYGAIN_ALBUM_GAIN", "-6,5 dB"},
              {"REPLAYGAIN_ALBUM_PEAK", "-0.7"}};
    // RVA2 with no master channel, one cut short, and a gain beyond 60 dB:
    // none of them stands in for the refused text fields.
    f.rva2 = {RVA2("track", 2, 512, 0, ""), RVA2("track", 1, 512, 32, "\x01"),
              RVA2("album", 1, 32000, 16, std::string("\x40\x00", 2))};
    // The refused texts, a track RVA2 lacking a master channel, one with bits 32 but only one peak
    // byte, and 32000 / 512 = 62.5 dB are all caught by this capture.
    testenv::LogCapture log;
    TReplayGain rg = f.Read();
    std::string text = log.text();
    EXPECT_FALSE(rg.TrackGain);
    EXPECT_FALSE(rg.TrackPeak);
    EXPECT_FALSE(rg.AlbumGain);
    EXPECT_FALSE(rg.AlbumPeak);
    // The log must show each refused text value, the field name with its quoted zero peak, and the
    // refused album RVA2 under an upper-case label.
    for (const char* shown : {"+95.00 dB", "REPLAYGAIN_TRACK_PEAK \"0\"", "-6,5 dB", "-0.7", "RVA2 ALBUM"})
        EXPECT_NE(text.find(shown), std::string::npos) << shown << " in\n" << text;
}
