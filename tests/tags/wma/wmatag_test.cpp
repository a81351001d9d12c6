// ASF attributes: the description objects, the metadata library, values of
// every type, pictures, and a header rewritten with the data object kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>

#include "common/text.h"
#include "support/bytes.h"
#include "support/disk.h"
#include "support/files.h"
#include "support/tempdir.h"
#include "tags/core/bytes.h"
#include "tags/facade/tagslibrary.h"
#include "tags/wma/wmataglibrary.h"

using namespace tags;
using namespace testenv;

namespace {

// Object GUIDs as the 16 raw bytes stored in the file. The builders below put these in front of
// each object body; the data object GUID marks where the header ends.
const std::string kHeaderGuid("\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C", 16);
const std::string kFilePropsGuid("\xA1\xDC\xAB\x8C\x47\xA9\xCF\x11\x8E\xE4\x00\xC0\x0C\x20\x53\x65", 16);
const std::string kCDGuid("\x33\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C", 16);
const std::string kECDGuid("\x40\xA4\xD0\xD2\x07\xE3\xD2\x11\x97\xF0\x00\xA0\xC9\x5E\xA8\x50", 16);
const std::string kExtGuid("\xB5\x03\xBF\x5F\x2E\xA9\xCF\x11\x8E\xE3\x00\xC0\x0C\x20\x53\x65", 16);
const std::string kLibraryGuid("\x94\x1C\x23\x44\x98\x94\xD1\x49\xA1\x41\x1D\x13\x4E\x45\x70\x54", 16);
const std::string kDataGuid("\x36\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C", 16);

// Wraps a body in an ASF object: the GUID, then an 8-byte little-endian size that counts the
// 24-byte head (16 GUID + 8 size) as well as the body. For example, a 10-byte body gives a size of
// 34.
std::string Object(const std::string& guid, const std::string& body) { return guid + le(24 + body.size(), 8) + body; }
// UTF-16LE with a two-byte terminator, which every length below counts: "Title" becomes 12 bytes.
std::string U16(const std::string& s) { return common::utf8ToUtf16le(s) + std::string(2, '\0'); }

// One Extended Content Description attribute: the name length, the name, the type and then the
// value length. Each of these fields is 16 bits, so a value in this object can hold at most 65535
// bytes.
std::string Descriptor(const std::string& name, int type, const std::string& value) {
    return le(U16(name).size(), 2) + U16(name) + le(type, 2) + le(value.size(), 2) + value;
}
// One Metadata Library record: a zero 16-bit field, the stream number, the name length and the
// type. Then comes a 32-bit value length, which is wider than the Descriptor's. Unlike a
// Descriptor, the name and value follow all the lengths.
std::string LibraryRecord(int stream, const std::string& name, int type, const std::string& value) {
    return le(0, 2) + le(stream, 2) + le(U16(name).size(), 2) + le(type, 2) + le(value.size(), 4) + U16(name) + value;
}

// 1.5 s with 0.5 s preroll at 128 kbit/s, then a data object.
std::string Asf(const std::string& data) {
    // File Properties body after a 16-byte file id: file size (0 here, patched below), 0, packet
    // count 1, play time 15000000 in 100 ns units (1.5 s), 0, and preroll 500 ms. Then come flags
    // 2, 100, 100 and a bit rate of 128000.
    std::string props = std::string(16, '\x01') + le(0, 8) + le(0, 8) + le(1, 8) + le(15000000, 8) + le(0, 8) +
                        le(500, 8) + le(2, 4) + le(100, 4) + le(100, 4) + le(128000, 4);
    // Five 16-bit lengths (title, author and three empty fields), then only the two strings that
    // have a length.
    const std::string cd = le(U16("Title").size(), 2) + le(U16("Author").size(), 2) + le(0, 2) + le(0, 2) + le(0, 2) +
                           U16("Title") + U16("Author");
    // Six attributes, one of each type number 0 to 5. WM/Size holds a value above 32 bits, and
    // WM/Blob holds raw bytes that must come back unchanged.
    const std::string ecd = le(6, 2) + Descriptor("WM/AlbumTitle", 0, U16("Альбом")) +
                            Descriptor("WM/Track", 3, le(4, 4)) + Descriptor("IsVBR", 2, le(1, 4)) +
                            Descriptor("WM/Size", 4, le(0x100000000, 8)) + Descriptor("WM/Small", 5, le(7, 2)) +
                            Descriptor("WM/Blob", 1, "\x01\x02\x03");
    // Two records: a type 6 value on stream 0, which reads as a braced GUID string, and a text
    // attribute bound to stream 1. The file must not show the stream 1 attribute, yet a save must
    // keep it.
    const std::string library = le(2, 2) + LibraryRecord(0, "WM/MediaClassPrimaryID", 6, std::string(16, '\xAB')) +
                                LibraryRecord(1, "StreamOnly", 0, U16("kept"));
    // Header Extension body: 16 bytes, a 16-bit 6, then the 32-bit length of the data that
    // follows. That length equals the size of the single library object.
    const std::string ext =
        std::string(16, '\x11') + le(6, 2) + le(24 + library.size(), 4) + Object(kLibraryGuid, library);
    const std::string children =
        Object(kFilePropsGuid, props) + Object(kCDGuid, cd) + Object(kECDGuid, ecd) + Object(kExtGuid, ext);
    // 30 = 16 GUID + 8 size + 4 child count + 2 bytes. The data object follows the header rather
    // than counting as one of its four children.
    std::string file =
        kHeaderGuid + le(30 + children.size(), 8) + le(4, 4) + "\x01\x02" + children + Object(kDataGuid, data);
    // Offset 30 + 24 + 16 skips the header head, the File Properties head and its file id,
    // reaching the file size field. That field can only be written once the data object has been
    // appended.
    WriteLE64(file.data() + 30 + 24 + 16, file.size());
    return file;
}

// Data object body that every save must leave byte for byte after the rewritten header.
const std::string kData = std::string(16, '\x05') + le(1, 8) + "\x01\x01" + std::string(300, '\x77');

TEST(WMATag, LoadsEveryKindOfAttribute) {
    TMemoryStream m(Asf(kData));
    TWMATag tag;
    ASSERT_EQ(tag.LoadFromStream(m), 0);
    EXPECT_TRUE(tag.Loaded);
    EXPECT_EQ(tag.GetText("Title"), "Title");
    // The lowercase name still finds the Author field of the content description.
    EXPECT_EQ(tag.GetText("author"), "Author");
    EXPECT_EQ(tag.GetText("WM/AlbumTitle"), "Альбом");
    EXPECT_EQ(tag.GetInteger("WM/Track"), 4u);
    // A type 2 value of 1 reads as the text "1".
    EXPECT_EQ(tag.GetText("IsVBR"), "1");
    EXPECT_EQ(tag.GetInteger("WM/Size"), 0x100000000u);
    EXPECT_EQ(tag.GetText("WM/Small"), "7");
    // A byte array value keeps its raw bytes in the frame's Stream.
    EXPECT_EQ(tag.Frames[size_t(tag.FrameExists("WM/Blob"))]->Stream, "\x01\x02\x03");
    EXPECT_EQ(tag.GetText("WM/MediaClassPrimaryID"), "{ABABABAB-ABAB-ABAB-ABAB-ABABABABABAB}");
    // Attributes of one stream are not the file's.
    EXPECT_EQ(tag.FrameExists("StreamOnly"), -1);
    // 1500 ms play time less 500 ms preroll.
    EXPECT_EQ(tag.Duration, 1000u);
    // 128000 bit/s is reported as 128.
    EXPECT_EQ(tag.BitRate, 128u);

    // A preroll longer than the play time (or damaged) gives no duration.
    for (uint64_t preroll : {uint64_t(1500), uint64_t(0x8000000000000000)}) {
        std::string file = Asf(kData);
        // Offset 80 from the File Properties GUID is 24 head + 16 id + five 8-byte fields, which
        // lands on the preroll.
        WriteLE64(file.data() + file.find(kFilePropsGuid) + 80, preroll);
        TMemoryStream damaged(file);
        TWMATag other;
        ASSERT_EQ(other.LoadFromStream(damaged), 0);
        EXPECT_EQ(other.Duration, 0u);
    }
}

TEST(WMATag, SavesTheHeaderAgainAndKeepsTheDataObject) {
    TMemoryStream m(Asf(kData));
    TWMATag tag;
    ASSERT_EQ(tag.LoadFromStream(m), 0);
    tag.SetText("Title", "Новое");
    // An empty text removes the attribute; the reload below no longer finds Author.
    tag.SetText("Author", "");
    tag.SetText("WM/Genre", "Rock");
    // The entry with nothing before "=" is expected to be gone after the reload, and the other two
    // are expected to keep their order.
    tag.AddFrame("WM/TIPL")->SetList({"producer=Иван", "=blank", "mix=Пётр"});
    const std::string big(70000, 'p');  // too large for the extended description
    tag.AddCoverArtFrame(big, "image/png", "Обложка", 3);
    tag.AddCoverArtFrame("small", "image/jpeg", "", 4);
    // With this flag set, 255 is written on the 0-99 scale and read back as 255 by a loader with
    // the same flag.
    tag.NormalizeRatingTo255 = true;
    tag.SetInteger("WM/SharedUserRating", WMT_TYPE_DWORD, 255);
    ASSERT_EQ(tag.SaveToStream(m), 0);

    const std::string& out = m.Bytes();
    // The header's own size sits at offset 16, just after its GUID. Everything from there on must
    // be the untouched data object.
    const uint64_t headerSize = ReadLE64(out.data() + 16);
    EXPECT_EQ(out.substr(headerSize), Object(kDataGuid, kData));
    // The file size field is patched again to the new total length.
    EXPECT_EQ(ReadLE64(out.data() + 30 + 24 + 16), out.size());
    // The stream 1 library record survives the rewrite although the tag never exposed it.
    EXPECT_NE(out.find(U16("StreamOnly")), std::string::npos);

    TWMATag back;
    back.NormalizeRatingTo255 = true;
    ASSERT_EQ(back.LoadFromStream(m), 0);
    EXPECT_EQ(back.GetText("Title"), "Новое");
    EXPECT_EQ(back.FrameExists("Author"), -1);
    EXPECT_EQ(back.GetText("WM/Genre"), "Rock");
    EXPECT_EQ(back.GetInteger("WM/Size"), 0x100000000u);
    EXPECT_EQ(back.GetText("IsVBR"), "1");
    EXPECT_EQ(back.GetText("WM/MediaClassPrimaryID"), "{ABABABAB-ABAB-ABAB-ABAB-ABABABABABAB}");
    EXPECT_EQ(back.GetInteger("WM/SharedUserRating"), 255u);
    std::vector<std::string> list;
    back.Frames[size_t(back.FrameExists("WM/TIPL"))]->GetList(list);
    EXPECT_EQ(list, (std::vector<std::string>{"producer=Иван", "mix=Пётр"}));
    // A value too large for the extended description lives in the metadata
    // library, which is read after it: the pictures by their type.
    ASSERT_EQ(back.CoverArtCount(), 2);
    // The pictures come back in a different order, because the large one is read from the library
    // after the extended description. So they are keyed by picture type rather than by index.
    std::map<int, std::string> pictures;
    for (int i = 0; i < 2; ++i) {
        std::string picture, mime, description;
        uint8_t type = 0;
        ASSERT_TRUE(back.GetCoverArtFromFrame(back.GetFrameIndexOfCoverArtIndex(i), picture, mime, type, description));
        pictures[type] = mime + "|" + description + "|" + std::to_string(picture.size()) + "|" + picture.substr(0, 5);
    }
    EXPECT_EQ(pictures[3], "image/png|Обложка|70000|ppppp");
    EXPECT_EQ(pictures[4], "image/jpeg||5|small");
    // The stored rating is on the 0-99 scale.
    TWMATag raw;
    // Loaded without NormalizeRatingTo255, the stored value shows through unchanged.
    ASSERT_EQ(raw.LoadFromStream(m), 0);
    EXPECT_EQ(raw.GetInteger("WM/SharedUserRating"), 99u);
}

// "WM/Picture" stored as text is an attribute like any other, not a picture:
// it is written back as the text it was.
TEST(WMATag, APictureNameOfAnotherTypeIsKeptAsItsType) {
    TMemoryStream m(Asf(kData));
    TWMATag tag;
    ASSERT_EQ(tag.LoadFromStream(m), 0);
    // A text value named WM/Picture is not counted as cover art, either here or after the reload.
    tag.AddFrame("WM/Picture")->SetText("image/jpeg, not a picture");
    EXPECT_EQ(tag.CoverArtCount(), 0);
    ASSERT_EQ(tag.SaveToStream(m), 0);
    TWMATag back;
    ASSERT_EQ(back.LoadFromStream(m), 0);
    EXPECT_EQ(back.GetText("WM/Picture"), "image/jpeg, not a picture");
    EXPECT_EQ(back.CoverArtCount(), 0);
}

// The extended description counts its attributes in 16 bits: what does not
// fit goes to the metadata library instead of wrapping the count.
TEST(WMATag, MoreAttributesThanASixteenBitCountAreAllKept) {
    TMemoryStream m(Asf(kData));
    TWMATag tag;
    ASSERT_EQ(tag.LoadFromStream(m), 0);
    // Counts the attributes the loaded file already has, so that the total can be checked after
    // 65538 more.
    const int before = int(tag.Count());
    const int added = 0x10000 + 2;
    // 0x10000 + 2 names, two more than a 16-bit count can hold. The first and the last are checked
    // after the reload, so that neither end is lost.
    for (int i = 0; i < added; ++i) tag.AddFrame("N" + std::to_string(i))->SetText("v" + std::to_string(i));
    ASSERT_EQ(tag.SaveToStream(m), 0);
    TWMATag back;
    ASSERT_EQ(back.LoadFromStream(m), 0);
    EXPECT_EQ(int(back.Count()), before + added);
    EXPECT_EQ(back.GetText("N0"), "v0");
    EXPECT_EQ(back.GetText("N" + std::to_string(added - 1)), "v" + std::to_string(added - 1));
}

// Some writers repeat "Title" as an extended "title": that copy is dropped,
// but two extended "title" attributes are two attributes, also after a save.
TEST(WMATag, OnlyTheDescriptionFieldItselfHidesARepeat) {
    // A content description whose only field is a title "X" of 4 bytes (one character plus its
    // terminator).
    const std::string title = le(U16("X").size(), 2) + le(0, 2) + le(0, 2) + le(0, 2) + le(0, 2) + U16("X");
    // An extended description holding two identical "title" attributes.
    const std::string twice = le(2, 2) + Descriptor("title", 0, U16("X")) + Descriptor("title", 0, U16("X"));
    const struct {
        const char* what;
        std::string children;
        int titles;
    } cases[] = {
        {"beside Title", Object(kCDGuid, title) + Object(kECDGuid, le(1, 2) + Descriptor("title", 0, U16("X"))), 0},
        {"alone, twice", Object(kECDGuid, twice), 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TMemoryStream m(kHeaderGuid + le(30 + c.children.size(), 8) + le(1, 4) + "\x01\x02" + c.children +
                        Object(kDataGuid, kData));
        // The second pass loads what the first pass saved into the same stream, so the rule must
        // also hold for a file this library wrote.
        for (int pass = 0; pass < 2; ++pass) {
            TWMATag tag;
            ASSERT_EQ(tag.LoadFromStream(m), 0);
            EXPECT_EQ(
                std::count_if(tag.Frames.begin(), tag.Frames.end(), [](const auto& f) { return f->Name == "title"; }),
                c.titles);
            ASSERT_EQ(tag.SaveToStream(m), 0);
        }
    }
}

TEST(WMATag, PictureValuesHoldTheirAddresses) {
    TWMATag tag;
    // 1000 bytes of data plus a 41-byte head give 1041. The 41 bytes hold the type, the addresses,
    // "image/jpeg" in UTF-16 (22 bytes) and an empty description (2 bytes).
    tag.AddCoverArtFrame(std::string(1000, 'j'), "image/jpeg", "", 3);
    const std::string& v = tag.Frames[0]->Stream;
    EXPECT_EQ(v.size(), 1041u);
    // The 32-bit field at byte 9 holds the data length. The one at byte 13 holds 41, which is
    // where the data begins: 1041 − 1000.
    EXPECT_EQ(ReadLE32(v.data() + 9), 1000u);
    EXPECT_EQ(ReadLE32(v.data() + 13), 41u);

    // Set again in place; the info reads without the data.
    ASSERT_TRUE(tag.SetCoverArtFrame(0, "png!", "Обложка", 4, "image/png"));
    // Index 1 has no frame, so nothing is set.
    EXPECT_FALSE(tag.SetCoverArtFrame(1, "x", "", 3, "image/png"));
    std::string mime, description;
    int64_t size = 0;
    uint8_t type = 0;
    // Gives the size of the data without copying the data out.
    ASSERT_TRUE(tag.GetCoverArtInfo(0, mime, size, description, type));
    EXPECT_EQ(mime + "|" + description + "|" + std::to_string(size) + "|" + std::to_string(type),
              "image/png|Обложка|4|4");
    // One byte short of the data length the head records, so the info is refused.
    tag.Frames[0]->Stream.resize(tag.Frames[0]->Stream.size() - 1);  // data shorter than its length
    EXPECT_FALSE(tag.GetCoverArtInfo(0, mime, size, description, type));
    tag.SetText("WM/Genre", "Rock");
    // Index 1 is now the WM/Genre text attribute, which is not a picture.
    EXPECT_FALSE(tag.GetCoverArtInfo(1, mime, size, description, type));
    // GetAttribIndex compares names with their case.
    EXPECT_EQ(tag.GetAttribIndex("WM/Genre"), 1);
    EXPECT_EQ(tag.GetAttribIndex("wm/genre"), -1);
}

// A picture whose texts or data run past the end of its value reads as no
// picture, hides nothing after it and is written back byte for byte.
TEST(WMATag, DamagedPicturesAreKeptAsTheyWere) {
    // The MIME type without its two-byte terminator.
    const std::string mime = common::utf8ToUtf16le("image/png");
    const struct {
        const char* what;
        std::string value;
    } cases[] = {{"MIME type without its end", "\x03" + le(4, 4) + mime},
                 {"description without its end", "\x03" + le(4, 4) + U16("image/png") + common::utf8ToUtf16le("Desc")},
                 {"odd last byte", "\x03" + le(4, 4) + mime + "\x01"},
                 {"data past the end", "\x03" + le(100, 4) + U16("image/png") + U16("") + "abcd"},
                 {"shorter than its head", std::string("\x03\x01\x00", 3)}};
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Stored as byte array type 1, so the loader treats it as a picture whose layout it then
        // fails to read.
        const std::string picture = Descriptor("WM/Picture", 1, c.value);
        // An attribute after the damaged picture proves the reader resynchronises on the
        // descriptor's own length.
        const std::string ecd = le(2, 2) + picture + Descriptor("WM/AlbumTitle", 0, U16("After"));
        const std::string children = Object(kECDGuid, ecd);
        const std::string path = dir.file("a.wma", kHeaderGuid + le(30 + children.size(), 8) + le(1, 4) + "\x01\x02" +
                                                       children + Object(kDataGuid, kData));
        TWMATag tag;
        ASSERT_EQ(tag.LoadFromFile(path), 0);
        EXPECT_EQ(tag.GetText("WM/AlbumTitle"), "After");
        // It still counts as a cover art frame, yet neither getter can read it.
        ASSERT_EQ(tag.CoverArtCount(), 1);
        std::string data, type, description;
        uint8_t kind = 0;
        int64_t size = 0;
        EXPECT_FALSE(tag.GetCoverArtFromFrame(tag.GetFrameIndexOfCoverArtIndex(0), data, type, kind, description));
        EXPECT_FALSE(tag.GetCoverArtInfo(tag.GetFrameIndexOfCoverArtIndex(0), type, size, description, kind));

        // Through the facade the damaged picture is not offered as cover art, but the other
        // attributes are.
        TTags tags;
        ASSERT_EQ(tags.LoadFromFile(path), 0);
        EXPECT_EQ(tags.GetText("ALBUM"), "After");
        EXPECT_TRUE(tags.CoverArts.empty());
        tags.SetText("GENRE", "Rock");
        ASSERT_EQ(tags.SaveToFile(path, ttWMA), 0);
        // The exact descriptor bytes of the damaged picture are still in the saved file.
        EXPECT_NE(readFile(path).find(picture), std::string::npos);
        // Nor does a new picture replace it.
        TMemoryStream png(std::string("\x89PNG\r\n\x1a\n", 8) + std::string(20, 'x'));
        // Eight PNG signature bytes and filler make a picture the facade accepts.
        ASSERT_NE(tags.AddCoverArt("front", png, "image/png"), nullptr);
        ASSERT_EQ(tags.SaveToFile(path, ttWMA), 0);
        EXPECT_NE(readFile(path).find(picture), std::string::npos);
        TWMATag back;
        ASSERT_EQ(back.LoadFromFile(path), 0);
        EXPECT_EQ(back.GetText("WM/Genre"), "Rock");
        // The damaged picture and the new one.
        EXPECT_EQ(back.CoverArtCount(), 2);
    }
}

TEST(WMATag, RefusedFilesStayAsTheyWere) {
    TempDir dir;
    // The first 100 bytes: the header's declared size now runs past the end of the file.
    std::string truncated = Asf(kData).substr(0, 100);
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {{"not ASF", "RIFF" + std::string(100, '\0')}, {"a header past the end", truncated}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file("a.wma", c.bytes);
        TWMATag tag;
        // Both a foreign file and a truncated header report NOT_ASF.
        EXPECT_EQ(tag.LoadFromFile(path), WMATAGLIBRARY_ERROR_NOT_ASF);
        tag.SetText("Title", "x");
        // A save into such a file is refused with the same code.
        EXPECT_EQ(tag.SaveToFile(path), WMATAGLIBRARY_ERROR_NOT_ASF);
        EXPECT_EQ(readFile(path), c.bytes);
        // Only a.wma is left, so the refused save leaves no temporary file behind.
        EXPECT_EQ(dir.entries().size(), 1u);
    }
    TWMATag tag;
    EXPECT_EQ(tag.LoadFromFile(dir.at("missing.wma")), WMATAGLIBRARY_ERROR_FILE_NOT_FOUND);
}

// What the facade reports for a WMA save it refuses; the file stays as it was.
TEST(WMATag, FacadeRefusalsSayWhatWentWrong) {
    TempDir dir;
    const struct {
        const char* what;
        std::string bytes;
        std::string name;  // the entry set
        bool readOnly;
        int code;
        const char* text;
    } cases[] = {
        {"not ASF", "RIFF" + std::string(100, '\0'), "TITLE", false, trWMAEditorFailed,
         "Error: not a WMA file, or its header is damaged."},
        {"a name too long for any object", Asf(kData), std::string(40000, 'N'), false, trWMAAttributeCountFailed,
         "Error: a WMA attribute is too large for the file's header."},
        // As for every other format.
        {"read-only", Asf(kData), "TITLE", true, trErrorOpeningFile, "Error opening file."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file("a.wma", c.bytes);
        // Keeps the file read-only only while the optional value lives, that is, for the rest of
        // this case.
        std::optional<ReadOnly> locked;
        if (c.readOnly) locked.emplace(path);
        TTags tags;
        tags.SetText(c.name, "x");
        const int code = tags.SaveToFile(path, ttWMA);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(ErrorCodeToText(code), c.text);
        EXPECT_EQ(readFile(path), c.bytes);
        if (c.readOnly) {
            // A WAV save under the same kind of lock must give the same code as the WMA save.
            const std::string wav = dir.file("a.wav", "RIFF" + le(4, 4) + "WAVE");
            ReadOnly alsoLocked(wav);
            EXPECT_EQ(tags.SaveToFile(wav, ttWAV), code);
        }
    }
}

TEST(WMATag, FacadeTrackNumbersCountFromOneAndAttributesKeepTheirNames) {
    TempDir dir;
    const std::string path = dir.file("a.wma", Asf(kData));
    TTags tags;
    ASSERT_EQ(tags.LoadFromFile(path), 0);
    // "WM/Track" counts from 0; "IsVBR" describes the stream.
    EXPECT_EQ(tags.GetText("TRACKNUMBER"), "5");
    EXPECT_EQ(tags.GetText("ARTIST"), "Author");
    EXPECT_EQ(tags.GetText("ALBUM"), "Альбом");
    EXPECT_EQ(tags.GetText("WM/Small"), "7");
    // IsVBR is hidden from the facade, yet the save below keeps it.
    EXPECT_EQ(tags.Exists("IsVBR"), -1);
    // TOTALTRACKS is folded into WM/TrackNumber as "5/12" and is not stored as an attribute of its
    // own.
    tags.SetText("TOTALTRACKS", "12");
    tags.SetText("YEAR", "1999");
    tags.SetText("DISCNUMBER", "1/2");
    ASSERT_EQ(tags.SaveToFile(path, ttWMA), 0);
    TWMATag wma;
    ASSERT_EQ(wma.LoadFromFile(path), 0);
    EXPECT_EQ(wma.GetInteger("WM/Track"), 4u);
    EXPECT_EQ(wma.GetText("WM/TrackNumber"), "5/12");
    EXPECT_EQ(wma.GetText("WM/PartOfSet"), "1/2");
    EXPECT_EQ(wma.GetText("WM/Year"), "1999");
    EXPECT_EQ(wma.GetText("IsVBR"), "1");
    EXPECT_EQ(wma.FrameExists("TOTALTRACKS"), -1);
}

// The file-level flags and the kinds of stream, whether a stream is declared
// at the top or only inside an Extended Stream Properties object.
TEST(WMATag, StreamGettersReadFlagsEncryptionAndStreamsInTheExtension) {
    const std::string spGuid("\x91\x07\xDC\xB7\xB7\xA9\xCF\x11\x8E\xE6\x00\xC0\x0C\x20\x53\x65", 16);
    const std::string audio("\x40\x9E\x69\xF8\x4D\x5B\xCF\x11\xA8\xFD\x00\x80\x5F\x5C\x44\x2B", 16);
    const std::string video("\xC0\xEF\x19\xBC\x4D\x5B\xCF\x11\xA8\xFD\x00\x80\x5F\x5C\x44\x2B", 16);
    const std::string command("\xC0\xCF\xDA\x59\xE6\x59\xD0\x11\xA3\xAC\x00\xA0\xC9\x03\x48\xF6", 16);
    const std::string espGuid("\xCB\xA5\xE6\x14\x72\xC6\x32\x43\x83\x99\xA9\x69\x52\x06\x5B\x5A", 16);
    const std::string encGuid("\xFB\xB3\x11\x22\x23\xBD\xD2\x11\xB4\xB7\x00\xA0\xC9\x55\xFC\x6E", 16);
    // Type-specific data of an audio stream: a WAVEFORMATEX of 8 kHz mono 16-bit.
    auto streamProps = [&](const std::string& type, const std::string& specific) {
        // Stream Properties body: the stream type GUID, 16 zero bytes, an 8-byte 0, the
        // type-specific length, a zero length for the next part, a 16-bit 1, 4 zero bytes and then
        // the type-specific data.
        return Object(spGuid, type + std::string(16, '\0') + le(0, 8) + le(specific.size(), 4) + le(0, 4) + le(1, 2) +
                                  le(0, 4) + specific);
    };
    // The leading 16-bit format value is not checked here; what matters is 1 channel, 8000 Hz,
    // 2000 bytes/s, block 2 and 16 bits.
    const std::string wave = le(0x161, 2) + le(1, 2) + le(8000, 4) + le(2000, 4) + le(2, 2) + le(16, 2) + le(0, 2);
    // One stream name and one payload extension system before the embedded object.
    auto esp = [&](const std::string& inner) {
        // After 48 zero bytes come stream 2 and counts of one name and one extension. The name is
        // 4 bytes long and the extension info 3 bytes, both of which the reader must skip to reach
        // the embedded Stream Properties object.
        return Object(espGuid, std::string(48, '\0') + le(2, 2) + le(0, 2) + le(0, 8) + le(1, 2) + le(1, 2) + le(0, 2) +
                                   le(4, 2) + std::string("ab\0\0", 4) + std::string(16, '\x42') + le(0, 2) + le(3, 4) +
                                   "xyz" + inner);
    };
    auto file = [&](uint32_t flags, const std::string& top, const std::string& extension) {
        // File size 123456, play time 30000000 (3 s), preroll 1000 ms, the given flags and a bit
        // rate of 32000.
        const std::string props = std::string(16, '\x01') + le(123456, 8) + le(0, 8) + le(1, 8) + le(30000000, 8) +
                                  le(0, 8) + le(1000, 8) + le(flags, 4) + le(100, 4) + le(100, 4) + le(32000, 4);
        const std::string ext = std::string(16, '\x11') + le(6, 2) + le(extension.size(), 4) + extension;
        const std::string children = Object(kFilePropsGuid, props) + top + Object(kExtGuid, ext);
        return kHeaderGuid + le(30 + children.size(), 8) + le(3, 4) + "\x01\x02" + children + Object(kDataGuid, kData);
    };
    struct Case {
        const char* what;
        std::string bytes;
        bool broadcast, seekable, video, script, isProtected;
        uint64_t frames;
    } const cases[] = {
        {"seekable audio", file(2, streamProps(audio, wave), ""), false, true, false, false, false, 16000},
        {"broadcast is never seekable", file(3, streamProps(audio, wave), ""), true, false, false, false, false, 16000},
        {"video only in the extension", file(2, streamProps(audio, wave), esp(streamProps(video, ""))), false, true,
         true, false, false, 0},
        {"encrypted, script in the extension",
         file(0, Object(encGuid, std::string(16, '\0')) + streamProps(audio, wave), esp(streamProps(command, ""))),
         false, false, false, true, true, 0},
        {"extension object cut short", file(2, streamProps(audio, wave), esp("").substr(0, 60) + std::string(4, '\0')),
         false, true, false, false, false, 16000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TMemoryStream m(c.bytes);
        TWMATag tag;
        ASSERT_EQ(tag.LoadFromStream(m), 0);
        EXPECT_EQ(tag.GetBroadcast(), c.broadcast);
        EXPECT_EQ(tag.GetSeekable(), c.seekable);
        EXPECT_EQ(tag.GetCanSkipForward(), c.seekable);
        // Stridable only when the file is both seekable and has video.
        EXPECT_EQ(tag.GetStridable(), c.seekable && c.video);
        EXPECT_TRUE(tag.GetHasAudio());
        EXPECT_EQ(tag.GetHasVideo(), c.video);
        EXPECT_EQ(tag.GetHasScript(), c.script);
        EXPECT_EQ(tag.GetIsProtected(), c.isProtected);
        EXPECT_TRUE(tag.GetContainerFormat());
        // 3 s less 1 s preroll at 8 kHz; only an audio-only file counts its frames.
        EXPECT_EQ(tag.GetNumberOfFrames(), c.frames);
        EXPECT_EQ(tag.GetDuration(), 2000u);
        EXPECT_EQ(tag.GetCurrentBitrate(), 32000u);
        EXPECT_EQ(tag.GetReportedFileSize(), 123456u);
        EXPECT_EQ(tag.SampleRate, 8000u);
    }
    // 64 bytes of 'x' start with no header GUID, so the load fails and no container is reported.
    TMemoryStream notAsf(std::string(64, 'x'));
    TWMATag tag;
    EXPECT_NE(tag.LoadFromStream(notAsf), 0);
    EXPECT_FALSE(tag.GetContainerFormat());
}

}  // namespace
