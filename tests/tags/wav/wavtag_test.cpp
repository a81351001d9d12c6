// RIFF INFO lists, "bext" and "cart" chunks: loading, saving with every other
// chunk kept in its order, RF64 sizes, and files that are refused.
#include <gtest/gtest.h>

#include "common/text.h"
#include "support/bytes.h"
#include "support/files.h"
#include "support/tempdir.h"
#include "tags/core/bytes.h"
#include "tags/facade/tagslibrary.h"
#include "tags/id3v2/id3v2library.h"
#include "tags/wav/wavtaglibrary.h"

using namespace tags;
using namespace testenv;

namespace {

// Builds one RIFF chunk: the four-byte id, the data length as 32-bit little-endian (the pad byte
// not counted), the data, then one zero pad byte when the length is odd so the next chunk starts
// on an even offset. For example, "abc" gives 4 + 4 + 3 + 1 = 12 bytes with a size field of 3.
std::string Chunk(const std::string& id, const std::string& data) {
    return id + le(data.size(), 4) + data + (data.size() % 2 ? std::string(1, '\0') : "");
}
// The RIFF size counts "WAVE" and the chunks but not its own 8-byte header, so a well-formed file
// is always that size plus 8, which the saves below check.
std::string Wav(const std::string& chunks) { return "RIFF" + le(4 + chunks.size(), 4) + "WAVE" + chunks; }

// 16-bit stereo at 8000 Hz.
const std::string kFmt = Chunk("fmt ", le(1, 2) + le(2, 2) + le(8000, 4) + le(32000, 4) + le(4, 2) + le(16, 2));
// Sample bytes follow i * 7 + 1 cut to a byte (1, 8, 15, ...), so moved or altered sound data
// shows in byte comparisons, unlike all-zero data.
std::string Samples(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = char(i * 7 + 1);
    return s;
}

// An INFO list is a "LIST" chunk whose data starts with the form type "INFO", followed by the item
// chunks.
std::string Info(const std::string& items) { return Chunk("LIST", "INFO" + items); }

// The 602-byte fixed part starts zeroed, so every text field not written stays empty and
// zero-terminated; the coding history follows it.
std::string Bext(const std::string& description, const std::string& history) {
    std::string fixed(602, '\0');
    fixed.replace(0, description.size(), description);
    // The two bytes at offset 346 are the field the first test reads back as Version "1".
    fixed.replace(346, 2, le(1, 2));
    return Chunk("bext", fixed + history);
}

// The chunk identifiers after "WAVE", in order.
std::string Ids(const std::string& b) {
    // Walks the chunk headers from offset 12, just past "RIFF", its size and "WAVE", and stops
    // when fewer than 8 header bytes remain.
    std::string ids;
    for (size_t pos = 12; pos + 8 <= b.size();) {
        const uint32_t size = ReadLE32(b.data() + pos + 4);
        ids += b.substr(pos, 4) + "|";
        // Skips the header, the data and the pad byte of an odd size, the same layout Chunk
        // writes.
        pos += 8 + size + (size & 1);
    }
    return ids;
}

// One file holding every chunk kind the tag reads, with the stream properties taken from a
// 1-second "data" chunk.
TEST(WAVTag, LoadsInfoBextCartAndTheStreamProperties) {
    std::string cart(2048, '\0');
    cart.replace(0, 4, "0101");
    cart.replace(4, 5, "Title");
    // Eight bytes at cart offset 684: a four-letter usage and a 32-bit value, read back as "SEC1
    // 4410" by PostTimer0; "0101" at offset 0 and the title at offset 4 surround the zeroed rest
    // of the 2048-byte fixed part.
    cart.replace(684, 8, "SEC1" + le(4410, 4));
    const std::string file =
        Wav(kFmt + Info(Chunk("INAM", std::string("Name\0", 5)) + Chunk("IART", "Odd\0")) + Bext("Desc", "A=PCM\r\n") +
            Chunk("cart", cart + "text") + Chunk("data", Samples(32000)));
    TMemoryStream m(file);
    // Loading from a stream not at its start shows that the load reads from byte 0 and puts the
    // position back afterwards.
    m.SetPosition(5);
    TWAVTag tag;
    ASSERT_EQ(tag.LoadFromStream(m), 0);
    EXPECT_EQ(m.Position(), 5);
    // INAM is stored with its terminating zero and IART without one (the literal stops at its
    // zero), and both must come back as plain text without it.
    ASSERT_EQ(tag.Count(), 2);
    EXPECT_EQ(tag.GetText("INAM"), "Name");
    EXPECT_EQ(tag.GetText("IART"), "Odd");
    EXPECT_EQ(tag.BEXT.Get("Description"), "Desc");
    EXPECT_EQ(tag.BEXT.Get("CodingHistory"), "A=PCM\r\n");
    EXPECT_EQ(tag.BEXT.Get("Version"), "1");
    EXPECT_EQ(tag.CART.Get("Title"), "Title");
    EXPECT_EQ(tag.CART.Get("PostTimer0"), "SEC1 4410");
    EXPECT_EQ(tag.CART.Get("TagText"), "text");
    EXPECT_EQ(tag.Attributes.Channels, 2);
    // 32000 data bytes over a block of 4 bytes (2 channels of 16 bits) give 8000 sample frames; at
    // 8000 Hz that is 1.0 s, and 32000 bytes per second times 8 is 256 kbit/s.
    EXPECT_EQ(tag.SampleCount, 8000u);
    EXPECT_DOUBLE_EQ(tag.PlayTime, 1.0);
    EXPECT_EQ(tag.BitRate, 256);
}

// The tag chunks are INFO, "bext" and "cart"; everything else (data, an "adtl" list, an "id3 "
// chunk) must survive the save unchanged and in order.
TEST(WAVTag, SavesTheChunksAfterWaveAndKeepsEveryOtherChunk) {
    const std::string samples = Samples(1001);
    const std::string id3 = Chunk("id3 ", "ID3\x03" + std::string(6, '\0'));
    const std::string adtl = Chunk("LIST", "adtl" + Chunk("labl", "x"));
    const std::string file =
        Wav(kFmt + Info(Chunk("INAM", "Old\0")) + Chunk("data", samples) + adtl + id3 + Bext("Old", ""));
    TMemoryStream m(file);
    TWAVTag tag;
    ASSERT_EQ(tag.LoadFromStream(m), 0);
    tag.SetText("INAM", "Новое имя");
    tag.AddTextFrame("IART", "Odd");
    tag.BEXT.Set("Originator", std::string(31, 'o') + "Я");  // the two-byte letter does not fit 32 bytes
    tag.BEXT.Set("CodingHistory", "12345");
    // 8589934593 is 2^33 + 1, beyond 32 bits, so the time reference must keep both halves of its
    // 64-bit value.
    tag.BEXT.Set("TimeReference", "8589934593");
    tag.CART.Set("PostTimer7", "MRK 99");
    ASSERT_EQ(tag.SaveToStream(m), 0);
    const std::string& out = m.Bytes();
    // The three tag chunks are written right after "WAVE", ahead of "fmt ", and their old places
    // are taken away; the other chunks keep their order behind them.
    EXPECT_EQ(Ids(out), "LIST|bext|cart|fmt |data|LIST|id3 |");
    EXPECT_EQ(ReadLE32(out.data() + 4) + 8, out.size());
    EXPECT_NE(out.find(Chunk("data", samples) + adtl + id3), std::string::npos);
    // 602 bytes, the history and its terminating zero.
    const size_t bext = out.find("bext");
    // 602 fixed bytes + 5 bytes of history + 1 terminating zero = 608.
    EXPECT_EQ(ReadLE32(out.data() + bext + 4), 608u);

    TWAVTag back;
    ASSERT_EQ(back.LoadFromStream(m), 0);
    EXPECT_EQ(back.GetText("INAM"), "Новое имя");
    EXPECT_EQ(back.GetText("IART"), "Odd");
    EXPECT_EQ(back.BEXT.Get("Description"), "Old");
    EXPECT_EQ(back.BEXT.Get("Originator"), std::string(31, 'o'));
    EXPECT_EQ(back.BEXT.Get("CodingHistory"), "12345");
    EXPECT_EQ(back.BEXT.Get("TimeReference"), "8589934593");
    EXPECT_EQ(back.CART.Get("PostTimer7"), "MRK 99");
    // The save created a "cart" chunk that did not exist before, and it carries "0101" as its
    // version.
    EXPECT_EQ(back.CART.Get("Version"), "0101");

    // An empty tag takes the three chunks away and nothing else.
    TWAVTag empty;
    // Saving a tag with nothing in it over the saved stream must leave exactly the file built
    // without the INFO, "bext" and "cart" chunks.
    ASSERT_EQ(empty.SaveToStream(m), 0);
    EXPECT_EQ(m.Bytes(), Wav(kFmt + Chunk("data", samples) + adtl + id3));
}

TEST(WAVTag, Rf64KeepsItsSizesInDs64) {
    const std::string samples = Samples(4000);
    // A 32-bit size of 0xFFFFFFFF in the data header means the real size is the one in "ds64".
    const std::string data = "data" + le(0xFFFFFFFF, 4) + samples;
    const std::string rest = kFmt + data;
    // The 28-byte ds64 body: 64-bit RIFF size, 64-bit data size, 64-bit sample count and a 32-bit
    // table count of 0; the RIFF size counts "WAVE" (4), the whole ds64 chunk (8 + 28) and the
    // rest.
    const std::string ds64 =
        "ds64" + le(28, 4) + le(4 + 36 + rest.size(), 8) + le(samples.size(), 8) + le(1000, 8) + le(0, 4);
    const std::string file = "RF64" + le(0xFFFFFFFF, 4) + "WAVE" + ds64 + rest;
    TMemoryStream m(file);
    TWAVTag tag;
    ASSERT_EQ(tag.LoadFromStream(m), 0);
    // Both values come from ds64: 4000 bytes and 1000 frames, the same as 4000 bytes over a 4-byte
    // block.
    EXPECT_EQ(tag.SampleDataSize, samples.size());
    EXPECT_EQ(tag.SampleCount, 1000u);
    tag.SetText("INAM", "Title");
    ASSERT_EQ(tag.SaveToStream(m), 0);
    const std::string& out = m.Bytes();
    // The 32-bit RIFF size stays at 0xFFFFFFFF, and the real one is rewritten at offset 20 (12 +
    // the 8-byte ds64 header).
    EXPECT_EQ(ReadLE32(out.data() + 4), 0xFFFFFFFFu);
    EXPECT_EQ(ReadLE64(out.data() + 20) + 8, out.size());
    // Offset 48 is 12 + 36, so the new INFO list comes right after ds64, which keeps its place
    // first.
    EXPECT_EQ(out.compare(48, 4, "LIST"), 0);
    // The data chunk, its 0xFFFFFFFF size included, ends the file unchanged.
    EXPECT_EQ(out.substr(out.size() - data.size()), data);
    TWAVTag back;
    ASSERT_EQ(back.LoadFromStream(m), 0);
    EXPECT_EQ(back.GetText("INAM"), "Title");

    // A ds64 RIFF size of 0 hides every chunk; "ds64" still stays first and
    // the hidden chunk stays hidden, byte for byte.
    const std::string hidden = Chunk("cart", "short");
    // All 28 ds64 bytes are zero, so the RIFF form covers nothing and the "cart" chunk after it is
    // not parsed.
    TMemoryStream zero("RF64" + le(0xFFFFFFFF, 4) + "WAVE" + "ds64" + le(28, 4) + std::string(28, '\0') + hidden);
    ASSERT_EQ(tag.LoadFromStream(zero), 0);
    tag.SetText("INAM", "Title");
    ASSERT_EQ(tag.SaveToStream(zero), 0);
    EXPECT_EQ(zero.Bytes().compare(12, 4, "ds64"), 0);
    EXPECT_EQ(zero.Bytes().substr(zero.Bytes().size() - hidden.size()), hidden);
    ASSERT_EQ(back.LoadFromStream(zero), 0);
    EXPECT_EQ(back.GetText("INAM"), "Title");
    // The hidden "cart" was neither read nor rewritten, so the tag reports it as not loaded.
    EXPECT_FALSE(back.CART.Loaded);
}

TEST(WAVTag, RefusedFilesStayAsTheyWere) {
    TempDir dir;
    // The data chunk claims 100 bytes but the last 10 are cut off.
    std::string truncated = Wav(kFmt + Chunk("data", Samples(100)));
    truncated.resize(truncated.size() - 10);
    const std::string tagged = "ID3\x03" + std::string(5, '\0') + "\x05" + std::string(5, '\0') + Wav(kFmt);
    const struct {
        const char* what;
        std::string bytes;
        // The expected results of the load and of the save; the cut file loads with 0 and is
        // refused only when it is saved.
        int load, save;
    } cases[] = {
        {"not RIFF", "OggS" + std::string(100, '\0'), WAVTAGLIBRARY_ERROR_NOT_SUPPORTED_FORMAT,
         WAVTAGLIBRARY_ERROR_NOT_SUPPORTED_FORMAT},
        {"a RIFF of another form", "RIFF" + le(4, 4) + "AVI ", WAVTAGLIBRARY_ERROR_NOT_SUPPORTED_FORMAT,
         WAVTAGLIBRARY_ERROR_NOT_SUPPORTED_FORMAT},
        {"a chunk past the end", truncated, 0, WAVTAGLIBRARY_ERROR_CORRUPT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file("a.wav", c.bytes);
        TWAVTag tag;
        EXPECT_EQ(tag.LoadFromFile(path), c.load);
        // Gives the save something to write, so a refusal is not just a save with nothing to do.
        tag.SetText("INAM", "x");
        EXPECT_EQ(tag.SaveToFile(path), c.save);
        // A refused save leaves the file byte for byte as it was.
        EXPECT_EQ(readFile(path), c.bytes);
        // One entry means no temporary file is left beside the refused file.
        EXPECT_EQ(dir.entries().size(), 1u);
    }
    // A leading ID3v2 tag stays at the start, byte for byte.
    const std::string path = dir.file("b.wav", tagged);
    TWAVTag tag;
    tag.SetText("INAM", "x");
    ASSERT_EQ(tag.SaveToFile(path), 0);
    const std::string out = readFile(path);
    EXPECT_EQ(out.substr(0, 15), tagged.substr(0, 15));
    ASSERT_EQ(tag.LoadFromFile(path), 0);
    EXPECT_EQ(tag.GetText("INAM"), "x");
}

// Facade entries for "bext" and "cart" fields are named "BEXT " and "CART " followed by the field
// name.
TEST(WAVTag, FacadeEntriesJoinRepeatsAndCarryBextAndCartFields) {
    TempDir dir;
    const std::string path = dir.file("a.wav", Wav(kFmt + Bext("Desc", "") + Chunk("data", Samples(400))));
    TTags tags;
    ASSERT_EQ(tags.LoadFromFile(path), 0);
    EXPECT_EQ(tags.GetText("BEXT Description"), "Desc");
    tags.Add("ARTIST")->Value = "A";
    tags.Add("ARTIST")->Value = "B";
    // A repeated value is dropped: A, B, A joins to "A, B" in IART.
    tags.Add("ARTIST")->Value = "A";
    tags.SetText("TRACKNUMBER", "4");
    tags.SetText("TOTALTRACKS", "12");
    tags.SetText("BEXT Description", "New");
    tags.SetText("CART PostTimer1", "INT 7");
    // An entry with no WAV item is not written, which is why Count() is 2 (IART and ITRK).
    tags.SetText("NOSUCHFIELD", "dropped");
    ASSERT_EQ(tags.SaveToFile(path, ttWAV), 0);
    TWAVTag wav;
    ASSERT_EQ(wav.LoadFromFile(path), 0);
    EXPECT_EQ(wav.GetText("IART"), "A, B");
    // TRACKNUMBER and TOTALTRACKS join into one "4/12" ITRK item.
    EXPECT_EQ(wav.GetText("ITRK"), "4/12");
    EXPECT_EQ(wav.BEXT.Get("Description"), "New");
    EXPECT_EQ(wav.CART.Get("PostTimer1"), "INT 7");
    EXPECT_EQ(wav.Count(), 2);
}

// The facade writes the INFO list and the ID3v2 chunk of a WAV file in the
// same replacement of the file: the tag chunk keeps its place and name, or a
// new one follows the other chunks.
TEST(WAVTag, FacadeSavesInfoAndID3v2Together) {
    TempDir dir;
    const std::string samples = Samples(400);
    TMemoryStream tagged(Wav(kFmt + Info(Chunk("INAM", std::string("Old\0", 4))) + Chunk("data", samples)));
    TID3v2Tag id3;
    id3.SetText("TIT2", "Old", teUTF8);
    // Saving the ID3v2 tag into the stream adds its own chunk, which the next line finds as "id3
    // ".
    ASSERT_EQ(id3.SaveToStream(tagged), 0);
    std::string withTag = tagged.Bytes();
    // Renames the tag chunk so the case can show the facade keeps the chunk's own name rather than
    // writing "id3 ".
    withTag.replace(withTag.find("id3 "), 4, "ID32");
    const struct {
        const char* what;
        std::string bytes;
        bool elsewhere;  // saved under another name: nothing counts as loaded
        const char* ids;
    } cases[] = {{"a tag chunk", withTag, false, "LIST|fmt |data|ID32|"},
                 {"none yet", Wav(kFmt + Chunk("data", samples)), true, "LIST|fmt |data|id3 |"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file("a.wav", c.bytes);
        TTags tags;
        ASSERT_EQ(tags.LoadFromFile(path), 0);
        tags.SetText("TITLE", "New");
        // With no tag chunk loaded, the save goes to a separate copy and must append a new "id3 "
        // chunk after the others.
        const std::string target = c.elsewhere ? dir.file("b.wav", c.bytes) : path;
        ASSERT_EQ(tags.SaveToFile(target, ttAutomatic), 0);
        const std::string out = readFile(target);
        EXPECT_EQ(Ids(out), c.ids);
        EXPECT_EQ(ReadLE32(out.data() + 4) + 8, out.size());
        EXPECT_NE(out.find(Chunk("data", samples)), std::string::npos);
        TWAVTag wav;
        ASSERT_EQ(wav.LoadFromFile(target), 0);
        EXPECT_EQ(wav.GetText("INAM"), "New");
        TID3v2Tag back;
        ASSERT_EQ(back.LoadFromFile(target), 0);
        EXPECT_EQ(back.GetText("TIT2"), "New");
    }
}

// An item that claims more than its list holds is the last one: the items
// before it are shown, and a save through the facade keeps them all.
TEST(WAVTag, AnItemPastTheEndOfItsListEndsTheListAndLosesNothing) {
    TempDir dir;
    const std::string before = Chunk("INAM", std::string("Title\0", 6)) + Chunk("IART", std::string("Artist\0", 7));
    const struct {
        const char* what;
        const char* id;
        const char* comment;  // what the COMMENT entry shows
    } cases[] = {{"a mapped item", "ICMT", "cut"}, {"an item of no entry", "IXYZ", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path =
            dir.file("a.wav", Wav(kFmt + Info(before + c.id + le(100, 4) + "cut") + Chunk("data", Samples(400))));
        TWAVTag tag;
        ASSERT_EQ(tag.LoadFromFile(path), 0);
        EXPECT_TRUE(tag.Loaded);
        ASSERT_EQ(tag.Count(), 3);
        // The cut item is kept with the bytes the list does hold, as the third frame.
        EXPECT_EQ(tag.Frames[2]->Name + "=" + tag.Frames[2]->Data, c.id + std::string("=cut"));

        TTags tags;
        ASSERT_EQ(tags.LoadFromFile(path), 0);
        EXPECT_EQ(tags.GetText("TITLE"), "Title");
        EXPECT_EQ(tags.GetText("ARTIST"), "Artist");
        // ICMT shows as COMMENT; IXYZ has no facade entry, so COMMENT stays empty, yet the save
        // below still keeps it.
        EXPECT_EQ(tags.GetText("COMMENT"), c.comment);
        tags.SetText("GENRE", "Rock");
        ASSERT_EQ(tags.SaveToFile(path, ttAutomatic), 0);
        TWAVTag back;
        ASSERT_EQ(back.LoadFromFile(path), 0);
        EXPECT_EQ(back.GetText("INAM"), "Title");
        EXPECT_EQ(back.GetText("IART"), "Artist");
        EXPECT_EQ(back.GetText("IGNR"), "Rock");
        EXPECT_EQ(back.GetText(c.id), "cut");
    }
    // Items of a list that did not load were never shown: only an entry of
    // their own identifier replaces them.
    const std::string path = dir.file("b.wav", Wav(kFmt + Chunk("data", Samples(400))));
    TTags tags;
    // Nothing was loaded into this tag, so the items added next were never shown through the
    // facade.
    ASSERT_FALSE(tags.WAV()->Loaded);
    tags.WAV()->AddTextFrame("INAM", "Unseen");
    tags.WAV()->AddTextFrame("IART", "Old");
    tags.SetText("ARTIST", "New");
    ASSERT_EQ(tags.SaveToFile(path, ttWAV), 0);
    TWAVTag back;
    ASSERT_EQ(back.LoadFromFile(path), 0);
    // No TITLE entry was set, so INAM keeps the value added to the tag directly, while ARTIST
    // replaces IART.
    EXPECT_EQ(back.GetText("INAM"), "Unseen");
    EXPECT_EQ(back.GetText("IART"), "New");
}

// "bext" and "cart" fields the user did not change are written back byte for
// byte, a legacy 8-bit text that fills its field included.
TEST(WAVTag, FacadeWritesOnlyTheChunkFieldsThatChanged) {
    TempDir dir;
    const std::string latin(200, '\xE9');  // "é" in the legacy code page
    std::string cart(2048, '\0');
    cart.replace(0, 4, "0101");
    // The cart title field is filled to all 64 bytes with no terminating zero.
    cart.replace(4, 64, std::string(64, '\xE9'));
    cart.replace(68, 3, "Art");
    // The bytes at 71 and 72 are a zero and then a stray byte after the end of the artist text;
    // they must be written back too.
    cart.replace(71, 2, std::string("\0x", 2));  // bytes after the end of a text
    // A coding history with a legacy byte and two trailing zeros, which a rewrite through UTF-8
    // would alter.
    const std::string bext = Bext(latin, std::string("A=PCM\xE9\r\n\0\0", 10));
    const std::string path =
        dir.file("a.wav", Wav(kFmt + bext + Chunk("cart", cart + "text") + Chunk("data", Samples(400))));
    TTags tags;
    ASSERT_EQ(tags.LoadFromFile(path), 0);
    EXPECT_EQ(tags.GetText("BEXT Description"), common::legacyToUtf8(latin));
    tags.SetText("ARTIST", "x");
    tags.SetText("BEXT Originator", "Me");
    ASSERT_EQ(tags.SaveToFile(path, ttAutomatic), 0);
    const std::string out = readFile(path);
    std::string wanted = bext;
    // The only change expected in "bext": "Me" at offset 256 of its data, 8 bytes into the chunk,
    // with all other bytes as they were.
    wanted.replace(8 + 256, 2, "Me");
    EXPECT_NE(out.find(wanted), std::string::npos);
    EXPECT_EQ(out.substr(out.find("cart") + 8, cart.size()), cart);
    TWAVTag back;
    ASSERT_EQ(back.LoadFromFile(path), 0);
    EXPECT_EQ(back.GetText("IART"), "x");
}

// A block is one sample frame only in uncompressed sound; compressed sound
// counts its frames in "fact", or has its length from its byte rate.
TEST(WAVTag, DurationsOfCompressedSoundComeFromFactOrTheByteRate) {
    // A mono fmt chunk at 8000 Hz with the given coding, byte rate, block size and bits, plus any
    // extension bytes.
    auto fmt = [](int coding, int avg, int align, int bits, const std::string& more = {}) {
        return Chunk("fmt ", le(coding, 2) + le(1, 2) + le(8000, 4) + le(avg, 4) + le(align, 2) + le(bits, 2) + more);
    };
    // An extensible layout naming PCM (1) or IMA ADPCM (0x11) as its coding.
    auto extensible = [&](int coding, int avg, int align, int bits) {
        // The extension size 22, the valid bits, a channel mask of 4 and a 16-byte sub-format
        // starting with the coding, with 14 filler bytes after it.
        return fmt(0xFFFE, avg, align, bits,
                   le(22, 2) + le(bits, 2) + le(4, 4) + le(coding, 2) + std::string(14, '\x01'));
    };
    const struct {
        const char* what;
        std::string chunks;
        double seconds;
        uint64_t samples;
    } cases[] = {
        {"PCM", fmt(1, 16000, 2, 16) + Chunk("data", Samples(16000)), 1.0, 8000},
        {"PCM beside a wrong fact", fmt(1, 16000, 2, 16) + Chunk("fact", le(5, 4)) + Chunk("data", Samples(16000)), 1.0,
         8000},
        {"extensible PCM", extensible(1, 16000, 2, 16) + Chunk("data", Samples(16000)), 1.0, 8000},
        {"ADPCM with fact", fmt(0x11, 4055, 256, 4) + Chunk("fact", le(16000, 4)) + Chunk("data", Samples(8192)), 2.0,
         16000},
        {"fact after the data", fmt(0x11, 4055, 256, 4) + Chunk("data", Samples(8192)) + Chunk("fact", le(12000, 4)),
         1.5, 12000},
        {"ADPCM without fact", fmt(0x11, 4096, 256, 4) + Chunk("data", Samples(8192)), 2.0, 16000},
        {"extensible ADPCM, fact of 0",
         extensible(0x11, 2048, 256, 4) + Chunk("fact", le(0, 4)) + Chunk("data", Samples(4096)), 2.0, 16000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TMemoryStream m(Wav(c.chunks));
        TWAVTag tag;
        ASSERT_EQ(tag.LoadFromStream(m), 0);
        EXPECT_DOUBLE_EQ(tag.PlayTime, c.seconds);
        EXPECT_EQ(tag.SampleCount, c.samples);
    }
}

TEST(WAVTag, EventsFieldsPostTimersAndBinaryItems) {
    // A token of 5 bytes padded to a multiple of 4 in the file, then a bookmark.
    const std::string token =
        le(3, 2) + le(1, 2) + le(0, 4) + le(800, 8) + le(5, 4) + le(0, 4) + "hello" + std::string(3, '\0');
    // The same layout led by 4, read back as a bookmark "m1" with offset 1600 and value 9, padded
    // to 4 bytes.
    const std::string mark =
        le(4, 2) + le(0, 2) + le(0, 4) + le(1600, 8) + le(2, 4) + le(9, 4) + "m1" + std::string(2, '\0');
    const std::string file = Wav(kFmt + Chunk("EVNT", token + mark) + Chunk("data", Samples(400)));
    TMemoryStream m(file);
    TWAVTag tag;
    ASSERT_EQ(tag.LoadFromStream(m), 0);
    ASSERT_TRUE(tag.EVNT.Loaded);
    ASSERT_EQ(tag.EVNT.SPEVENTS.size(), 2u);
    EXPECT_EQ(tag.EVNT.SPEVENTS[0].TOKENDATA, "hello");
    EXPECT_EQ(tag.EVNT.SPEVENTS[0].AudioStreamOffset, 800u);
    EXPECT_EQ(tag.EVNT.SPEVENTS[1].BOOKMARK, "m1");
    EXPECT_EQ(tag.EVNT.SPEVENTS[1].lParam, 9u);

    tag.BEXT.SetTimeReference(0x100000002);
    tag.BEXT.SetLoudnessValue(-2300);
    tag.CART.SetLevelReference(32768);
    tag.CART.SetTitle("Заголовок");
    TCART_TIMER timer{"SEC1", 4410};
    // Timer index 2 is accepted; index 8 is refused, so 7 is the highest index.
    EXPECT_TRUE(tag.CART.SetPostTimer(2, timer));
    EXPECT_FALSE(tag.CART.SetPostTimer(8, {"MRK ", 1}));
    TMemoryStream blob(std::string("xxBINARY"));
    blob.SetPosition(2);
    // Reads 6 bytes from position 2 of the blob, giving "BINARY", and puts the blob's position
    // back at 2.
    EXPECT_EQ(tag.AddBinaryFrame("IBIN", blob, 6), 0);
    EXPECT_EQ(blob.Position(), 2);
    ASSERT_EQ(tag.SaveToStream(m), 0);
    // The events stay as they were.
    EXPECT_NE(m.Bytes().find(Chunk("EVNT", token + mark)), std::string::npos);

    TWAVTag back;
    ASSERT_EQ(back.LoadFromStream(m), 0);
    EXPECT_EQ(back.BEXT.TimeReference(), 0x100000002u);
    EXPECT_EQ(back.BEXT.LoudnessValue(), -2300);
    EXPECT_EQ(back.CART.LevelReference(), 32768u);
    EXPECT_EQ(back.CART.Title(), "Заголовок");
    TCART_TIMER got;
    ASSERT_TRUE(back.CART.GetPostTimer(2, got));
    EXPECT_EQ(got.Usage + " " + std::to_string(got.Value), "SEC1 4410");
    EXPECT_FALSE(back.CART.GetPostTimer(8, got));
    EXPECT_TRUE(back.CART.ClearPostTimer(2));
    EXPECT_EQ(back.CART.PostTimer()[2].Value, 0u);
    // No INFO items existed before, so the binary item is the first frame.
    EXPECT_EQ(back.Frames[0]->Data, "BINARY");
}

// The repair writes size fields only: the sample bytes stay where they are.
TEST(WAVTag, FixWaveMakesTheSizesTrue) {
    const std::string samples = Samples(1000);
    const std::string good = Wav(kFmt + Chunk("data", samples) + Chunk("LIST", "adtlxx"));
    // 999 data bytes are 249.75 blocks of 4; the repair counts only 249 whole blocks, 996 bytes.
    std::string truncated = good.substr(0, 12 + kFmt.size() + 8 + 999);  // 249.75 blocks of 4 bytes
    std::string zeroSize = good;
    WriteLE32(zeroSize.data() + 4, 0);
    std::string badPad = Wav(kFmt + Chunk("odd ", "abc") + Chunk("data", samples));
    // Offset 11 into the "odd " chunk is its pad byte, after the 8-byte header and 3 data bytes.
    badPad[12 + kFmt.size() + 11] = 'x';
    WriteLE32(badPad.data() + 4, 0);  // so that the repair looks
    // The sizes in ds64 say 1000 data bytes and 250 frames, and the file then loses its last 10
    // bytes.
    const std::string ds64 = "ds64" + le(28, 4) + le(0, 8) + le(samples.size(), 8) + le(250, 8) + le(0, 4);
    std::string rf64 = "RF64" + le(0xFFFFFFFF, 4) + "WAVE" + ds64 + kFmt + "data" + le(0xFFFFFFFF, 4) + samples;
    rf64.resize(rf64.size() - 10);
    const struct {
        const char* what;
        std::string bytes;
        TFixWAVEResult result;
        // For RF64 the sizes are read from ds64 at offsets 20 and 28, not from the 32-bit fields.
        uint64_t riff, dataSize;  // dataSize: 0 when the data header is not looked at
    } cases[] = {
        {"sizes that are true", good, fwrFalse, good.size() - 8, 1000},
        {"a cut data chunk", truncated, fwrTrue, 4 + kFmt.size() + 8 + 996, 996},
        {"a RIFF size of 0", zeroSize, fwrTrue, good.size() - 8, 1000},
        {"a pad byte that is not zero", badPad, fwrUnsupported, 0, 0},
        {"a cut RF64", rf64, fwrTrue, 4 + ds64.size() + kFmt.size() + 8 + 988, 988},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TMemoryStream m(c.bytes);
        EXPECT_EQ(FixWAVE(m), c.result);
        const std::string& out = m.Bytes();
        // The repair never changes the file length; bytes past the counted blocks stay in the
        // file.
        ASSERT_EQ(out.size(), c.bytes.size());
        const bool rf = out.compare(0, 4, "RF64") == 0;
        EXPECT_EQ(rf ? ReadLE64(out.data() + 20) : ReadLE32(out.data() + 4), c.riff);
        const size_t data = out.find("data");
        if (c.dataSize) {
            EXPECT_EQ(rf ? ReadLE64(out.data() + 28) : ReadLE32(out.data() + data + 4), c.dataSize);
        }
        if (rf) {
            EXPECT_EQ(ReadLE64(out.data() + 36), 247u);
        }
        // Everything after the data header must be byte for byte as it was.
        EXPECT_EQ(out.substr(data + 8), c.bytes.substr(data + 8));
    }
    // A save that repairs first takes a stream a plain save refuses.
    TWAVTag tag;
    tag.SetText("INAM", "x");
    TMemoryStream plain(truncated);
    // Without the repair, the cut data chunk makes the save refuse with the corrupt-file error.
    EXPECT_EQ(tag.SaveToStream(plain), WAVTAGLIBRARY_ERROR_CORRUPT);
    tag.AutomaticallyFix = true;
    TMemoryStream fixed(truncated);
    ASSERT_EQ(tag.SaveToStream(fixed), 0);
    EXPECT_EQ(tag.FixedOnSave, fwrTrue);
    TWAVTag back;
    ASSERT_EQ(back.LoadFromStream(fixed), 0);
    // The repaired data size of 996 bytes is what a later load sees.
    EXPECT_EQ(back.SampleDataSize, 996u);
}

}  // namespace
