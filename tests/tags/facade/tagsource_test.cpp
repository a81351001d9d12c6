// Tags taken from a playing channel: each kind the source offers reaches the
// unified list, pictures and the WAV object, and damaged data is dropped.
#include <gtest/gtest.h>

#include <map>

#include "support/bytes.h"
#include "tags/facade/tagslibrary.h"
#include "tags/facade/tagsource.h"
#include "tags/wav/wavtaglibrary.h"

using namespace tags;
using namespace testenv;

namespace {

// Stands in for the playing channel: each kind asked for is recorded in asked, in call order, and
// only kinds present in the map return text, all others std::nullopt.
class FakeSource : public TTagSource {
public:
    std::map<uint32_t, std::string> kinds;
    std::vector<uint32_t> asked;
    std::optional<std::string> Tags(uint32_t kind) override {
        asked.push_back(kind);
        auto it = kinds.find(kind);
        return it == kinds.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
};

// Builds the list layout the source returns: each string followed by a NUL, then one more NUL to
// end the list, so {"a", "b"} gives "a\0b\0\0".
std::string Strings(std::initializer_list<std::string> list) {
    std::string out;
    for (const auto& s : list) out += s + '\0';
    return out + '\0';
}

// Encodes to base64 three bytes at a time and pads a short last group with '='; for "ab", n is
// 0x616200, which gives indices 24, 22 and 8 and so "YWI=".
std::string Base64(const std::string& in) {
    static const char* t = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < in.size(); i += 3) {
        uint32_t n = uint32_t(uint8_t(in[i])) << 16;
        if (i + 1 < in.size()) n |= uint32_t(uint8_t(in[i + 1])) << 8;
        if (i + 2 < in.size()) n |= uint8_t(in[i + 2]);
        out += t[n >> 18 & 63];
        out += t[n >> 12 & 63];
        out += i + 1 < in.size() ? t[n >> 6 & 63] : '=';
        out += i + 2 < in.size() ? t[n & 63] : '=';
    }
    return out;
}

// Four bytes, most significant first, the order in which the picture record below stores its
// numbers.
std::string be(uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }

TEST(TagSource, EachKindReachesTheUnifiedList) {
    // A 128-byte ID3v1 block: "TAG", then 30-byte title, artist and album fields, a 4-byte year, a
    // 30-byte comment and one genre byte.
    const std::string id3v1 = "TAG" + std::string("V1 title") + std::string(22, '\0') + std::string("V1 artist") +
                              std::string(21, '\0') + std::string(30, '\0') + "1999" + std::string(30, '\0') + "\x0c";
    // A two-byte little-endian year and four one-byte date fields, four more bytes, then a
    // four-byte length (5) and the text in the code page, which must come out as UTF-8 "café!".
    const std::string dsdComment = le(2024, 2) + "\x03\x07\x09\x05" + std::string(4, '\0') + le(5, 4) + "caf\xe9!";
    // In the APE case the series lacks its closing NULs, and its one entry must still be read.
    struct Case {
        const char* what;
        std::map<uint32_t, std::string> kinds;
        std::map<std::string, std::string> expected;  // name, value of its first entry
    } const cases[] = {
        {"radio: ICY headers, a title and HTTP headers",
         {{tskICY, Strings({"ICY 200 OK", "icy-name:Station"})},
          {tskMeta, Strings({"StreamTitle='Artist - Song';"})},
          {tskHTTP, Strings({"HTTP/1.0 200 OK"})}},
         {{"ICY TAG", "ICY 200 OK"}, {"StreamTitle", "'Artist - Song';"}, {"HTTP TAG", "HTTP/1.0 200 OK"}}},
        {"Ogg comments and a tracker module's name",
         {{tskOgg, Strings({"TITLE=Song", "ARTIST=Band", "plain"})}, {tskMusicName, Strings({"Module name"})}},
         {{"TITLE", "Song"}, {"ARTIST", "Band"}, {"OGG TAG", "plain"}, {"MOD MUSIC NAME", "Module name"}}},
        {"ID3v1 block and a series with no ending",
         {{tskID3v1, id3v1}, {tskAPE, std::string("ALBUM=Cut short")}},
         {{"TITLE", "V1 title"}, {"ARTIST", "V1 artist"}, {"ALBUM", "Cut short"}}},
        {"an ID3v1 block alone", {{tskID3v1, id3v1}}, {{"TITLE", "V1 title"}, {"YEAR", "1999"}}},
        {"DSD texts in the code page",
         {{tskDSDComment, dsdComment}, {tskDSDArtist, std::string("Bj\xf6rk\0", 6)}, {tskDSDTitle, "T"}},
         {{"RECORDINGDATE", "2024-3-7 9:5"}, {"COMMENT", "café!"}, {"ARTIST", "Björk"}, {"TITLE", "T"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeSource source;
        source.kinds = c.kinds;
        TTags tags;
        // A leftover entry shows that a load starts from an empty list instead of adding to it.
        tags.Add("STALE")->Value = "from before";
        ASSERT_EQ(tags.LoadFromBASS(source), 0);
        EXPECT_TRUE(tags.Loaded);
        EXPECT_EQ(tags.Exists("STALE"), -1);
        for (const auto& [name, value] : c.expected) EXPECT_EQ(tags.GetText(name), value) << name;
    }
}

TEST(TagSource, AsksInOrderAndFillsPicturesAndTheWAVObject) {
    const std::string image = "\x89PNG\r\n\x1a\n" + std::string(20, 'p');
    // A picture record in the field layout of a FLAC picture block: type 3, MIME length and text,
    // description length and text, width 16, height 8, depth 24, zero colours, then the data
    // length and the data.
    const std::string block =
        be(3) + be(9) + "image/png" + be(4) + "Back" + be(16) + be(8) + be(24) + be(0) + be(image.size()) + image;
    FakeSource source;
    // Of the three Ogg pictures only the first decodes: the second is not base64 and the third is
    // the record cut to 30 bytes, before its data, so CoverArtCount must be 1. The RIFF entry
    // without "=" is dropped, and the bext record has "Desc" at its start and a coding history 602
    // bytes in that stops at its NUL.
    source.kinds = {
        {tskOgg, Strings({"METADATA_BLOCK_PICTURE=" + Base64(block), "METADATA_BLOCK_PICTURE=@@not base64@@",
                          "METADATA_BLOCK_PICTURE=" + Base64(block.substr(0, 30))})},
        {tskRIFFInfo, Strings({"INAM=Wave title", "no equals sign", "IART=Wave artist"})},
        {tskRIFFBext, std::string("Desc") + std::string(598, '\0') + std::string("history\0junk", 12)},
        {tskRIFFCart, std::string(100, 'c')},  // shorter than its record: ignored
    };
    TTags tags;
    ASSERT_EQ(tags.LoadFromBASS(source), 0);
    // The source is asked for every kind in this fixed order, whether or not it has text for it.
    const std::vector<uint32_t> order = {0,     1, 2,   3,   4,   5,   6,     7,     10,   13,
                                         65536, 8, 256, 257, 258, 259, 78080, 77824, 77825};
    EXPECT_EQ(source.asked, order);
    ASSERT_EQ(tags.CoverArtCount(), 1);
    const TCoverArt& art = *tags.CoverArts[0];
    EXPECT_EQ(art.Name, "Cover art 1");
    EXPECT_EQ(art.CoverType, 3u);
    EXPECT_EQ(art.Description, "Back");
    EXPECT_EQ(art.MIMEType, "image/png");
    EXPECT_EQ(art.PictureFormat, tpfPNG);
    EXPECT_EQ(art.Width, 16u);
    EXPECT_EQ(art.ColorDepth, 24u);
    EXPECT_EQ(art.Stream.Bytes(), image);
    ASSERT_NE(tags.WAV(), nullptr);
    // Count is 2 because only the two RIFF entries with "=" reach the WAV object.
    EXPECT_EQ(tags.WAV()->Count(), 2);
    EXPECT_TRUE(tags.WAV()->BEXT.Loaded);
    EXPECT_EQ(tags.WAV()->BEXT.Description(), "Desc");
    EXPECT_EQ(tags.WAV()->BEXT.CodingHistory(), "history");
    EXPECT_FALSE(tags.WAV()->CART.Loaded);
    EXPECT_EQ(tags.GetText("TITLE"), "Wave title");
    EXPECT_EQ(tags.GetText("ARTIST"), "Wave artist");

    // Nothing offered: an empty, unloaded result.
    FakeSource none;
    // Loading again from a source with nothing clears the list and pictures of the previous load
    // and leaves Loaded false, yet still returns 0.
    ASSERT_EQ(tags.LoadFromBASS(none), 0);
    EXPECT_FALSE(tags.Loaded);
    EXPECT_EQ(tags.Count(), 0);
    EXPECT_EQ(tags.CoverArtCount(), 0);
}

}  // namespace
