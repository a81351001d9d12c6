/*
 * Checks TFlacTag against FLAC and Ogg FLAC streams built byte by byte in memory or in temporary
 * files: what a load reads and keeps, which result code it gives, and how a save chooses between
 * patching the metadata in place and rewriting the stream, with the audio after the metadata left
 * identical either way. Native and Padded put together a "fLaC" stream from kInfo, the given
 * blocks and kAudio; Load and SaveOver run the tag through a TMemoryStream, and SaveOver also
 * checks that the stream ends up at position 0. The Ogg tests wrap metadata packets into pages
 * with TOGGStream and check the numbering, lacing and checksums of the result.
 */
#include "tags/flac/flactaglibrary.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <functional>

#include "support/disk.h"
#include "support/files.h"
#include "support/tempdir.h"
#include "tags/core/bytes.h"
#include "tags/flac/flacbytes.h"
#include "tags/flac/flacpicture.h"
#include "tags/flac/oggstream.h"

using namespace tags;
using namespace flactest;
using namespace testenv;

namespace {

// Half a second of 16-bit stereo at 44100 Hz: 22050 samples.
const std::string kInfo = StreamInfo(44100, 2, 16, 22050);
// Stands after the metadata; every save must leave the stream ending in these bytes.
const std::string kAudio = FakeAudio();

std::string Native(const std::string& blocks, const std::string& audio = kAudio) {
    // STREAMINFO is marked as the last block only when no other blocks follow it.
    return "fLaC" + Block(0, blocks.empty(), kInfo) + blocks + audio;
}

// comment block followed by 4096 bytes of padding: the common layout.
std::string Padded(std::initializer_list<std::string> fields) {
    return Native(Block(4, false, Comment("vendor", fields)) + Block(1, true, std::string(4096, '\0')));
}

int Load(TFlacTag& tag, const std::string& bytes) {
    TMemoryStream s(bytes);
    return tag.LoadFromStream(s);
}

// Saves the tag over bytes held in memory and returns the new bytes.
std::string SaveOver(TFlacTag& tag, const std::string& bytes, int expect = flacSuccess) {
    TMemoryStream s(bytes);
    EXPECT_EQ(tag.SaveToStream(s), expect);
    // A save must leave the stream rewound to its start.
    EXPECT_EQ(s.Position(), 0);
    return s.Bytes();
}

bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// A file before a change and the change made to its tag.
struct Change {
    const char* what;
    std::string before;
    std::function<void(TFlacTag&)> change;
};

// Hands the tag a complete picture block body, a type 3 JPEG with no description and size bytes of
// data, as raw metadata.
void AddPicture(TFlacTag& tag, size_t size) {
    TMemoryStream pic(Picture(3, "image/jpeg", "", std::string(size, 'j')));
    tag.AddMetaDataCoverArt(&pic, pic.Size());
}

// Loads c.before, makes the change with the facade's padding size and
// returns the saved bytes.
std::string Rewrite(const Change& c, TFlacTag& tag) {
    EXPECT_EQ(Load(tag, c.before), flacSuccess) << c.what;
    // The same 4096 bytes as Padded's padding, so a rewrite is expected to leave exactly that
    // much.
    tag.PaddingSizeToWrite = 4096;
    c.change(tag);
    return SaveOver(tag, c.before);
}

// Loads before, changes the tag and saves it; the file must keep its size
// and its audio. back receives what was written.
void SaveInPlace(const std::string& before, const std::function<void(TFlacTag&)>& change, TFlacTag& back) {
    TFlacTag tag;
    ASSERT_EQ(Load(tag, before), flacSuccess);
    change(tag);
    std::string after = SaveOver(tag, before);
    // An in-place save keeps the exact size, and the audio must still be at the end.
    ASSERT_EQ(after.size(), before.size());
    EXPECT_TRUE(EndsWith(after, kAudio));
    ASSERT_EQ(Load(back, after), flacSuccess);
}

}  // namespace

TEST(FlacTag, StreamPropertiesComeFromStreamInfo) {
    struct Case {
        uint32_t rate;
        int channels, bits;
        uint64_t samples;
        double playtime;
        const char* mode;
    } cases[] = {
        {44100, 2, 16, 22050, 0.5, "Stereo"},
        {8000, 1, 8, 16000, 2.0, "Mono"},
        {48000, 6, 24, 48000, 1.0, "Multi Channel"},
        // Past 2^32 samples the top bits of the 36-bit count matter.
        {192000, 2, 24, (1ull << 32) + 192000, ((1ull << 32) + 192000) / 192000.0, "Stereo"},
    };
    for (const Case& c : cases) {
        TFlacTag tag;
        // STREAMINFO is followed by an empty comment block marked last, so the audio begins right
        // after it.
        std::string bytes = "fLaC" + Block(0, false, StreamInfo(c.rate, c.channels, c.bits, c.samples)) +
                            Block(4, true, Comment("v", {})) + kAudio;
        ASSERT_EQ(Load(tag, bytes), flacSuccess) << c.rate;
        EXPECT_EQ(tag.StreamType, fstNativeFlac);
        EXPECT_EQ(tag.FSampleRate, c.rate);
        EXPECT_EQ(tag.FChannels, c.channels);
        EXPECT_EQ(tag.FBitsPerSample, c.bits);
        EXPECT_EQ(static_cast<uint64_t>(tag.FSamples), c.samples);
        EXPECT_DOUBLE_EQ(tag.Playtime(), c.playtime);
        // ChannelMode gives "Mono" for 1 channel, "Stereo" for 2 and "Multi Channel" for 6.
        EXPECT_EQ(tag.ChannelMode(), c.mode);
        // The audio offset is the length of everything before kAudio.
        EXPECT_EQ(tag.FAudioOffset, static_cast<int64_t>(bytes.size() - kAudio.size()));
        EXPECT_EQ(tag.FAudioSize, static_cast<int64_t>(kAudio.size()));
        // Bitrate in kbit/s from audio size and play time, rounded: bytes / 1000 * 8 / seconds.
        EXPECT_EQ(tag.FBitrate, static_cast<uint32_t>(std::lround(kAudio.size() / 1000.0 * 8 / c.playtime)));
        // Uncompressed size in bytes, samples × channels × bits / 8; Ratio is the audio size as a
        // percentage of it.
        double raw = double(c.samples) * c.channels * c.bits / 8;
        EXPECT_DOUBLE_EQ(tag.Ratio(), kAudio.size() / raw * 100);
    }
}

TEST(FlacTag, LoadsFieldsPicturesAndKeepsOtherBlocks) {
    std::string pic = Picture(3, "image/png", "Обложка", "PNGDATA");
    std::string app = "TEST" + std::string("app-data");
    // Block order: seek table, comment, picture, 100-byte padding, application, 50-byte padding,
    // and reserved type 9 marked last.
    std::string bytes = Native(Block(3, false, std::string(18, '\x01')) +
                               Block(4, false, Comment("our vendor", {"artist=Мастер", "Title=a=b", "NOEQUALS", ""})) +
                               Block(6, false, pic) + Block(1, false, std::string(100, '\0')) + Block(2, false, app) +
                               Block(1, false, std::string(50, '\0')) + Block(9, true, "reserved"));
    TFlacTag tag;
    ASSERT_EQ(Load(tag, bytes), flacSuccess);
    EXPECT_TRUE(tag.Loaded);
    EXPECT_TRUE(tag.FExists);
    EXPECT_EQ(tag.VendorString, "our vendor");
    ASSERT_EQ(tag.Count(), 2);  // the field without "=" and the empty one are dropped
    // Field names are stored upper-case whatever case the file used.
    EXPECT_EQ(tag.Tags[0]->Name, "ARTIST");
    EXPECT_EQ(tag.GetText("Artist"), "Мастер");
    // Only the first "=" separates name from value.
    EXPECT_EQ(tag.GetText("TITLE"), "a=b");
    EXPECT_EQ(tag.FrameExists("TITLE"), 1);
    EXPECT_EQ(tag.FrameExists("title"), -1);  // exact, unlike GetText

    // Indices count blocks from STREAMINFO at 0: the comment is block 2 and the first padding
    // block 4.
    EXPECT_EQ(tag.FVorbisIndex, 2u);
    EXPECT_EQ(tag.FPaddingIndex, 4u);
    // Only the first padding block counts as the padding; the second makes FPaddingFragments true
    // and is kept among the other blocks.
    EXPECT_EQ(tag.FPadding, 100u);
    EXPECT_FALSE(tag.FPaddingLast);
    EXPECT_TRUE(tag.FPaddingFragments);

    ASSERT_EQ(tag.CoverArtCount(), 1);
    TFlacTagCoverArtInfo info;
    TMemoryStream picture;
    ASSERT_TRUE(tag.GetCoverArt(0, picture, info));
    EXPECT_EQ(picture.Bytes(), "PNGDATA");
    // The picture stream comes back rewound.
    EXPECT_EQ(picture.Position(), 0);
    EXPECT_EQ(info.MIMEType, "image/png");
    EXPECT_EQ(info.Description, "Обложка");
    EXPECT_EQ(info.PictureType, 3u);
    EXPECT_EQ(info.Width, 16u);
    EXPECT_EQ(info.ColorDepth, 24u);
    // The seven bytes of "PNGDATA".
    EXPECT_EQ(info.SizeOfPictureData, 7u);
    // An index past the last picture returns false.
    EXPECT_FALSE(tag.GetCoverArt(1, picture, info));

    ASSERT_EQ(tag.aMetaBlockOther.size(), 4u);  // seektable, application, second padding, reserved type
    EXPECT_EQ(tag.aMetaBlockOther[0].BlockType, 3u);
    EXPECT_EQ(tag.aMetaBlockOther[1].Data.Bytes(), app);
    EXPECT_EQ(tag.aMetaBlockOther[2].BlockType, 1u);
    EXPECT_EQ(tag.aMetaBlockOther[3].BlockType, 9u);
    EXPECT_EQ(tag.FMetaBlocksSize, tag.CalculateMetaBlocksSize(true));
    // The 54 bytes are the second padding block, 50 bytes of data plus its 4-byte header.
    EXPECT_EQ(tag.CalculateMetaBlocksSize(false), tag.CalculateMetaBlocksSize(true) - 54);
}

TEST(FlacTag, ResultCodes) {
    // One packet on one page flagged as the beginning of a stream; with a single lacing value the
    // packet must stay under 255 bytes.
    auto firstPage = [](const std::string& packet) {
        TOggHeader h;
        h.TypeFlag = 2;
        h.Segments = 1;
        h.LacingValues[0] = static_cast<uint8_t>(packet.size());
        std::string page = h.Serialize() + packet;
        SetOggPageChecksum(page);
        return page;
    };
    // An Ogg FLAC mapping header with major version 2, which the reader refuses with
    // flacMappingVersion.
    std::string flacV2 = firstPage(std::string("\x7F"
                                               "FLAC\x02\x00\x00\x01",
                                               9) +
                                   "fLaC" + Block(0, false, kInfo));
    std::string vorbis = firstPage("\x01vorbis" + std::string(60, '\x02'));
    // An ID3v2 header whose size field says 5, followed by those 5 bytes; the loader skips them
    // and finds the stream after.
    std::string id3 = std::string("ID3\x03\x00\x00\x00\x00\x00\x05", 10) + "xxxxx";
    // Damage inside or before STREAMINFO gives flacNotFlac, damage in any later block flacError,
    // and STREAMINFO with nothing after it flacNoMetaData.
    struct Case {
        const char* what;
        std::string bytes;
        int result;
    } cases[] = {
        {"empty", "", flacNotFlac},
        {"not flac", "RIFF" + std::string(100, 'x'), flacNotFlac},
        {"STREAMINFO cut short", ("fLaC" + Block(0, false, kInfo)).substr(0, 30), flacNotFlac},
        {"first block not STREAMINFO", "fLaC" + Block(4, true, kInfo), flacNotFlac},
        {"STREAMINFO alone", Native(""), flacNoMetaData},
        {"block header cut short", "fLaC" + Block(0, false, kInfo) + "\x04\x00", flacError},
        {"block data cut short", "fLaC" + Block(0, false, kInfo) + Block(4, true, Comment("v", {"A=b"})).substr(0, 12),
         flacError},
        {"padding cut short", "fLaC" + Block(0, false, kInfo) + Block(1, true, std::string(64, '\0')).substr(0, 40),
         flacError},
        {"forbidden block type", Native(Block(127, true, "xx")), flacError},
        {"ogg mapping 2", flacV2, flacMappingVersion},
        {"ogg vorbis", vorbis, flacNotFlac},
        {"ID3v2 before the stream", id3 + Padded({"A=b"}), flacSuccess},
        {"zero sample rate", "fLaC" + Block(0, false, StreamInfo(0, 2, 16, 100)) + Block(1, true, "\0"), flacNotFlac},
    };
    // Every case runs buffered and unbuffered and must give the same code, with Loaded set only on
    // success.
    for (const Case& c : cases)
        for (bool buffered : {true, false}) {
            TFlacTag tag;
            TMemoryStream s(c.bytes);
            EXPECT_EQ(tag.LoadFromStream(s, buffered), c.result) << c.what;
            EXPECT_EQ(tag.Loaded, c.result == flacSuccess) << c.what;
        }
}

TEST(FlacTag, UnknownLengthStreamStillLoads) {
    TFlacTag tag;
    std::string bytes = "fLaC" + Block(0, false, StreamInfo(44100, 2, 16, 0)) + Block(4, true, Comment("v", {"A=1"}));
    // A total of zero samples still loads the fields, but Valid() is false and the play time is 0.
    EXPECT_EQ(Load(tag, bytes), flacSuccess);
    EXPECT_FALSE(tag.Valid());
    EXPECT_EQ(tag.Playtime(), 0.0);
    EXPECT_EQ(tag.GetText("A"), "1");
}

TEST(FlacTag, DamagedCommentKeepsTheFieldsBeforeTheDamage) {
    // Two good fields, then a field whose length word claims 1000 bytes although only 3 follow.
    std::string comment = Comment("v", {"A=1", "B=2"}) + le(1000, 4) + "C=3";
    // Bytes 0-4 are the vendor length and the one-byte vendor "v"; the field count in bytes 5-8 is
    // replaced by 3, so the reader reaches the bad field and must stop there, keeping A and B.
    std::string data = comment.substr(0, 4 + 1) + le(3, 4) + comment.substr(9);  // count says 3
    TFlacTag tag;
    ASSERT_EQ(Load(tag, Native(Block(4, true, data))), flacSuccess);
    EXPECT_EQ(tag.Count(), 2);
    EXPECT_EQ(tag.GetText("B"), "2");
}

TEST(VorbisComment, TextListAndDeletion) {
    TFlacTag tag;
    // Holds a tab, a 0x01 control byte and a CR LF.
    tag.AddTextTag("COMMENT", std::string("a\tb\x01"
                                          "c\r\nd",
                                          8));
    // GetText shows the tab and the control byte as spaces but keeps the CR LF.
    EXPECT_EQ(tag.GetText("comment"), "a b c\r\nd");
    EXPECT_EQ(tag.Tags[0]->Stream.Bytes(), std::string("a\tb\x01"
                                                       "c\r\nd",
                                                       8));  // stored bytes untouched
    // Reading the text marks the field as parsed until ReSetAlreadyParsedState clears it.
    EXPECT_TRUE(tag.Tags[0]->AlreadyParsed);
    tag.ReSetAlreadyParsedState();
    EXPECT_FALSE(tag.Tags[0]->AlreadyParsed);

    // SetText matches the name ignoring case and replaces the existing field instead of adding
    // one.
    tag.SetText("Comment", "new");
    EXPECT_EQ(tag.Count(), 1);
    tag.SetText("ALBUM", "x");
    EXPECT_EQ(tag.Count(), 2);
    // A field given empty text removes itself from the tag.
    EXPECT_TRUE(tag.Tags[1]->SetText(""));  // deletes itself
    EXPECT_EQ(tag.Count(), 1);
    tag.SetText("comment", "");
    EXPECT_EQ(tag.Count(), 0);

    std::vector<std::string> list{"Producer=Ann", "Mixer=Bob=Jr"}, back;
    tag.SetList("INVOLVED", list);
    // Each list item becomes two CR LF-ended lines, name and value, split at the first "=", so
    // "Bob=Jr" stays whole.
    EXPECT_EQ(tag.Tags[0]->Stream.Bytes(), "Producer\r\nAnn\r\nMixer\r\nBob=Jr\r\n");
    EXPECT_TRUE(tag.GetList("involved", back));
    EXPECT_EQ(back, list);
    // A missing name returns false and empties the output.
    EXPECT_FALSE(tag.GetList("missing", back));
    EXPECT_TRUE(back.empty());

    tag.SetMultipleValues("ARTIST", {"One", "Two"});
    // AddTextTag adds a second field of the same name; GetMultipleValues collects all of them in
    // order.
    tag.AddTextTag("artist", "Three");
    std::vector<std::string> values;
    EXPECT_TRUE(tag.GetMultipleValues("Artist", values));
    EXPECT_EQ(values, (std::vector<std::string>{"One", "Two", "Three"}));
    // SetMultipleValues replaces every field of that name.
    tag.SetMultipleValues("ARTIST", {"Solo"});
    EXPECT_TRUE(tag.GetMultipleValues("ARTIST", values));
    EXPECT_EQ(values, std::vector<std::string>{"Solo"});
    // The second call finds nothing left and returns false, as does DeleteFrame with an index past
    // the end.
    EXPECT_TRUE(tag.DeleteFrameByName("artist"));
    EXPECT_FALSE(tag.DeleteFrameByName("artist"));
    EXPECT_FALSE(tag.DeleteFrame(5));
}

TEST(FlacTag, CommentSizeMatchesWhatASaveWrites) {
    TFlacTag tag;
    tag.AddTextTag("artist", "Мастер");
    tag.AddTextTag("EMPTY", "");
    tag.AddTag("UNKNOWNFORMAT");
    // Default vendor, one field written, upper-cased.
    std::string expected = Comment("reference libFLAC 1.1.0 20030126", {"ARTIST=Мастер"});
    // The predicted size counts only the field that is written: the empty one and the one added
    // without text are left out.
    EXPECT_EQ(tag.CalculateVorbisCommentsSize(), static_cast<int64_t>(expected.size()));
    std::string saved = SaveOver(tag, Padded({}));
    // The comment block in the saved stream has exactly that body.
    EXPECT_NE(saved.find(Block(4, false, expected)), std::string::npos);

    // With upper-casing off, the name is written as it was given.
    tag.UpperCaseFieldNamesToWrite = false;
    saved = SaveOver(tag, Padded({}));
    EXPECT_NE(saved.find("artist=Мастер"), std::string::npos);
}

TEST(FlacSave, FieldThatFitsThePaddingPatchesInPlace) {
    TFlacTag back;
    SaveInPlace(
        Padded({"TITLE=Old"}), [](TFlacTag& t) { t.AddTextTag("ARTIST", "Someone"); }, back);
    // The padding shrinks by the field text, 14 bytes, and its 4-byte length word: 4096 - 14 - 4 =
    // 4078.
    EXPECT_EQ(back.FPadding, 4096 - std::string("ARTIST=Someone").size() - 4);
    EXPECT_EQ(back.GetText("ARTIST"), "Someone");
    EXPECT_EQ(back.GetText("TITLE"), "Old");
    EXPECT_EQ(back.VendorString, "vendor");
    // The padding stays the last block.
    EXPECT_TRUE(back.FPaddingLast);
}

TEST(FlacSave, PaddingAwayFromTheCommentIsRebuiltInPlace) {
    // comment, seektable, padding, padding: the blocks after STREAMINFO are
    // rewritten with one padding block that absorbs both.
    std::string seek(18, '\x05');
    std::string before = Native(Block(4, false, Comment("v", {"A=1"})) + Block(3, false, seek) +
                                Block(1, false, std::string(500, '\0')) + Block(1, true, std::string(300, '\0')));
    TFlacTag back;
    SaveInPlace(
        before, [](TFlacTag& t) { t.SetText("B", "22"); }, back);
    EXPECT_EQ(back.GetText("B"), "22");
    // The seek table survives unchanged and is the only other block left.
    ASSERT_EQ(back.aMetaBlockOther.size(), 1u);
    EXPECT_EQ(back.aMetaBlockOther[0].Data.Bytes(), seek);
    EXPECT_FALSE(back.FPaddingFragments);
    EXPECT_EQ(back.FPadding, 500u + 300u + 4 - 8);  // "B=22" and its length word
}

TEST(FlacSave, RewriteWhenTheRoomIsTooSmall) {
    const Change cases[] = {
        {"no padding", Native(Block(4, true, Comment("v", {"A=1"}))), [](TFlacTag& t) { t.SetText("A", "2"); }},
        {"field larger than the padding", Padded({"A=1"}),
         [](TFlacTag& t) { t.SetText("LYRICS", std::string(5000, 'l')); }},
        {"picture added", Padded({"A=1"}), [](TFlacTag& t) { AddPicture(t, 5000); }},
        {"forced", Padded({"A=1"}), [](TFlacTag& t) { t.ForceReWrite = true; }},
        {"ID3v2 tag in front", std::string("ID3\x04\x00\x00\x00\x00\x00\x03", 10) + "abc" + Padded({"A=1"}),
         [](TFlacTag& t) { t.SetText("LYRICS", std::string(5000, 'l')); }},
    };
    for (const Change& c : cases) {
        TFlacTag tag;
        const std::string after = Rewrite(c, tag);
        EXPECT_TRUE(EndsWith(after, kAudio)) << c.what;
        // Whatever came before "fLaC", such as the ID3v2 tag in the last case, must come through
        // byte for byte.
        const std::string prefix = c.before.substr(0, c.before.find("fLaC"));
        EXPECT_EQ(after.substr(0, prefix.size()), prefix) << c.what;
        TFlacTag back;
        ASSERT_EQ(Load(back, after), flacSuccess) << c.what;
        // After a rewrite there is one padding block of PaddingSizeToWrite bytes, and it is the
        // last block.
        EXPECT_EQ(back.FPadding, 4096u) << c.what;
        EXPECT_TRUE(back.FPaddingLast) << c.what;
        // The counts read back match what the tag held when it was saved.
        EXPECT_EQ(back.Count(), tag.Count()) << c.what;
        EXPECT_EQ(back.CoverArtCount(), tag.CoverArtCount()) << c.what;
        if (back.CoverArtCount()) {
            EXPECT_EQ(back.FVorbisIndex, 2u) << "pictures come before the comment";
        }
    }
}

TEST(FlacSave, ChangedPictureOfTheSameSizeIsWritten) {
    std::string before = Native(Block(6, false, Picture(3, "image/png", "front", "AAAA")) +
                                Block(4, false, Comment("v", {"A=1"})) + Block(1, true, std::string(256, '\0')));
    TFlacTag back;
    SaveInPlace(
        before,
        [](TFlacTag& t) {
            TFlacTagCoverArtInfo info;
            // The new description has the same five bytes' length and the new data the same four
            // bytes, so the block size does not change, yet the change must still be written.
            ASSERT_TRUE(t.GetCoverArtInfo(0, info));
            info.Description = "back!";
            info.PictureType = 4;
            TMemoryStream data(std::string("BBBB"));
            ASSERT_TRUE(t.SetCoverArt(0, data, info));
        },
        back);
    TFlacTagCoverArtInfo info;
    TMemoryStream pic;
    ASSERT_TRUE(back.GetCoverArt(0, pic, info));
    EXPECT_EQ(info.Description, "back!");
    EXPECT_EQ(info.PictureType, 4u);
    EXPECT_EQ(pic.Bytes(), "BBBB");
}

TEST(FlacSave, UnwritableTagsLeaveTheStreamAlone) {
    const Change cases[] = {
        {"STREAMINFO is the only block", Native(""), [](TFlacTag& t) { t.AddTextTag("A", "1"); }},
        // A block size has 24 bits.
        {"picture too large for a block", Padded({"A=1"}), [](TFlacTag& t) { AddPicture(t, 0x1000000); }},
    };
    for (const Change& c : cases) {
        TFlacTag tag;
        // The tag here is fresh, not loaded from c.before.
        c.change(tag);
        TMemoryStream s(c.before);
        // Both cases fail with flacError, leave every byte as it was and leave FExists false.
        EXPECT_EQ(tag.SaveToStream(s), flacError) << c.what;
        EXPECT_EQ(s.Bytes(), c.before) << c.what;
        EXPECT_FALSE(tag.FExists) << c.what;
    }
}

TEST(FlacSave, ObjectLoadedFromOneFileSavesIntoAnother) {
    TFlacTag tag;
    ASSERT_EQ(Load(tag, Native(Block(4, false, Comment("v", {"A=1", "B=2"})) + Block(1, true, std::string(10, '\0')))),
              flacSuccess);
    // A different stream, with an application block, its own comment and other audio.
    std::string other = Native(Block(2, false, "APPLxyz") + Block(4, true, Comment("w", {"Z=9"})), "other audio");
    std::string after = SaveOver(tag, other);
    TFlacTag back;
    ASSERT_EQ(Load(back, after), flacSuccess);
    // The loaded fields replace the target's comment, so Z is gone, while the target's application
    // block and audio stay.
    EXPECT_EQ(back.GetText("B"), "2");
    EXPECT_EQ(back.GetText("Z"), "");
    ASSERT_EQ(back.aMetaBlockOther.size(), 1u);
    EXPECT_EQ(back.aMetaBlockOther[0].Data.Bytes(), "APPLxyz");
    EXPECT_TRUE(EndsWith(after, "other audio"));
}

TEST(FlacTag, AssignCopiesEverything) {
    TFlacTag a;
    ASSERT_EQ(Load(a, Native(Block(6, false, Picture(3, "image/png", "", "P")) + Block(2, false, "APPL") +
                             Block(4, true, Comment("v", {"A=1"})))),
              flacSuccess);
    TFlacTag b;
    b.Assign(a);
    EXPECT_EQ(b.GetText("A"), "1");
    EXPECT_EQ(b.VendorString, "v");
    EXPECT_EQ(b.CoverArtCount(), 1);
    EXPECT_EQ(b.aMetaBlockOther.size(), 1u);
    EXPECT_EQ(b.FSampleRate, 44100u);
    // Changing b must not reach a.
    b.SetText("A", "2");
    EXPECT_EQ(a.GetText("A"), "1");
    EXPECT_TRUE(b.Tags[0]->Delete());  // owned by b, not a
    EXPECT_EQ(a.Count(), 1);
}

TEST(OggStream, ChecksumAndPacketWrapping) {
    // Ogg's checksum over the usual check string "123456789".
    EXPECT_EQ(OggCRC("123456789", 9), 0x89A1897Fu);

    // A writer with no source stream, used only to wrap packets into pages.
    TOGGStream writer(nullptr);
    writer.FirstOGGHeader.Serial = 0x1234;
    std::vector<int> full17AndEnd(17, 255);
    full17AndEnd.push_back(0);
    struct Case {
        int64_t size;
        std::vector<std::vector<int>> lacing;  // per page
    } cases[] = {
        {0, {{0}}},
        {510, {{255, 255, 0}}},
        {600, {{255, 255, 90}}},
        {4335, {full17AndEnd}},
        {4336, {std::vector<int>(17, 255), {1}}},
    };
    // Lacing by packet size: 0 gives one zero segment; 510, a multiple of 255, needs a closing 0;
    // 600 ends with 90; 4335 is 17 full segments plus the closing 0 on one page; 4336 puts 17 full
    // segments on the first page and its last byte on a second.
    for (const Case& c : cases) {
        TMemoryStream packet(std::string(static_cast<size_t>(c.size), 'p')), out;
        // CreateTagStream returns the number of pages it wrote, and the bytes written match
        // CalculateWrappedStreamSize.
        EXPECT_EQ(writer.CreateTagStream(packet, out, 5), static_cast<int>(c.lacing.size()));
        EXPECT_EQ(out.Size(), TOGGStream::CalculateWrappedStreamSize(c.size)) << c.size;
        out.SetPosition(0);
        TOGGStream reader(&out);
        for (size_t p = 0; p < c.lacing.size(); ++p) {
            int64_t start = out.Position();
            TOggHeader h;
            ASSERT_TRUE(reader.GetNextPageHeader(h)) << c.size;
            EXPECT_EQ(h.Serial, 0x1234u);
            // Pages are numbered from the given 5, the first flagged 0 and every later one 1,
            // marking a continued packet.
            EXPECT_EQ(h.PageNumber, 5 + p);
            EXPECT_EQ(h.TypeFlag, p == 0 ? 0 : 1);
            EXPECT_EQ(h.AbsolutePosition, 0u);
            ASSERT_EQ(h.Segments, c.lacing[p].size()) << c.size;
            for (size_t i = 0; i < c.lacing[p].size(); ++i) EXPECT_EQ(h.LacingValues[i], c.lacing[p][i]);
            std::string page =
                out.Bytes().substr(static_cast<size_t>(start), static_cast<size_t>(out.Position() - start));
            // Recomputing the checksum over the page as read must give the stored value; byte 22
            // is where an Ogg page header keeps it.
            uint32_t stored = h.Checksum;
            SetOggPageChecksum(page);
            EXPECT_EQ(ReadLE32(page.data() + 22), stored);
        }
        TOggHeader h;
        // After the last page the reader finds no further header.
        EXPECT_FALSE(reader.GetNextPageHeader(h));
    }
}

TEST(OggStream, PagesByNumberAndRenumbering) {
    TOGGStream writer(nullptr);
    writer.FirstOGGHeader.Serial = 7;
    TMemoryStream pages;
    // All three pages get number 40 here; the renumbering below puts them in order.
    for (std::string p : {"first", "second", "third"}) {
        TMemoryStream packet(p);
        writer.CreateTagStream(packet, pages, 40);
    }
    // A page of another logical stream in between keeps its number.
    TOGGStream foreign(nullptr);
    // A page of another serial, placed first in the stream.
    foreign.FirstOGGHeader.Serial = 8;
    TMemoryStream packet(std::string("other")), fpage;
    foreign.CreateTagStream(packet, fpage, 99);
    std::string all = fpage.Bytes() + pages.Bytes() + "trailing";
    TMemoryStream src(all);

    TOGGStream reader(&src);
    TMemoryStream data;
    // Pages are counted in file order from 1 whatever their stored numbers, so page 3 is the one
    // holding "second".
    ASSERT_TRUE(reader.GetPageData(3, data));
    EXPECT_EQ(data.Bytes(), "second");
    EXPECT_EQ(reader.LastPageQueried, 3);
    TMemoryStream whole;
    ASSERT_TRUE(reader.GetPage(1, whole));
    EXPECT_EQ(whole.Bytes(), fpage.Bytes());
    // Only four pages exist; the trailing bytes are not a page.
    EXPECT_FALSE(reader.GetPage(5, whole));

    src.SetPosition(0);
    TOGGStream renumber(&src);
    renumber.FirstOGGHeader.Serial = 7;
    TMemoryStream out;
    // Renumbers serial 7's pages from 2; the foreign page passes through with its own number.
    ASSERT_TRUE(renumber.ReNumberPages(2, -1, out));
    EXPECT_EQ(src.Position(), static_cast<int64_t>(all.size() - 8));  // stops before the trailing bytes
    out.SetPosition(0);
    TOGGStream check(&out);
    std::vector<uint32_t> numbers;
    TOggHeader h;
    while (check.GetNextPageHeader(h)) {
        numbers.push_back(h.PageNumber);
        std::string page = out.Bytes().substr(static_cast<size_t>(out.Position() - h.HeaderSize() - h.DataSize()),
                                              static_cast<size_t>(h.HeaderSize() + h.DataSize()));
        uint32_t stored = h.Checksum;
        SetOggPageChecksum(page);
        // Each renumbered page carries a checksum recomputed for its new number.
        EXPECT_EQ(ReadLE32(page.data() + 22), stored);
    }
    EXPECT_EQ(numbers, (std::vector<uint32_t>{99, 2, 3, 4}));
}

// --- files -----------------------------------------------------------------

namespace {
// dir is declared before path so the directory exists when the file is written into it.
struct FlacFile {
    TempDir dir;
    std::string path;
    explicit FlacFile(const std::string& bytes) : path(dir.file("song.flac", bytes)) {}
};
}  // namespace

TEST(FlacFile, LoadAndSaveThroughFiles) {
    FlacFile f(Padded({"TITLE=Old"}));
    TFlacTag tag;
    ASSERT_EQ(tag.LoadFromFile(f.path), flacSuccess);
    EXPECT_EQ(tag.FileName, f.path);
    tag.SetText("TITLE", "New");
    // Unbuffered save of a change that fits the padding.
    EXPECT_EQ(tag.SaveToFile(f.path, false), flacSuccess);  // unbuffered
    EXPECT_TRUE(tag.FExists);
    tag.SetText("LYRICS", std::string(6000, 'x'));  // forces a rewrite
    EXPECT_EQ(tag.SaveToFile(f.path), flacSuccess);
    EXPECT_EQ(f.dir.entries().size(), 1u) << "no temporary file left behind";
    TFlacTag back;
    ASSERT_EQ(back.LoadFromFile(f.path), flacSuccess);
    EXPECT_EQ(back.GetText("TITLE"), "New");
    EXPECT_EQ(back.GetText("LYRICS").size(), 6000u);
    EXPECT_TRUE(EndsWith(readFile(f.path), kAudio));

    // A missing file gives flacCannotOpen for a load and for a save alike.
    EXPECT_EQ(back.LoadFromFile(f.dir.at("missing.flac")), flacCannotOpen);
    EXPECT_EQ(back.SaveToFile(f.dir.at("missing.flac")), flacCannotOpen);
}

TEST(FlacFile, RefusedSavesLeaveTheFileAlone) {
    FlacFile f(Padded({"A=1"}));
    const std::string before = readFile(f.path);
    TFlacTag tag;
    ASSERT_EQ(tag.LoadFromFile(f.path), flacSuccess);
    // 8000 bytes cannot fit the 4096-byte padding, so a save of this needs a rewrite.
    tag.SetText("BIG", std::string(8000, 'b'));

    {
        // While the file is read-only the save is refused with flacReadOnly.
        ReadOnly readOnly(f.path);
        EXPECT_EQ(tag.SaveToFile(f.path), flacReadOnly);
    }
    {
        auto reader = TFileStream::Open(f.path, TFileMode::fmOpenRead);  // another reader holds the file
        // A rewrite needs the file to itself: with another reader open it returns flacCannotLock.
        EXPECT_EQ(tag.SaveToFile(f.path), flacCannotLock);
        tag.SetText("BIG", "");
        tag.SetText("SMALL", "s");
        EXPECT_EQ(tag.SaveToFile(f.path), flacCannotOpen);  // in place needs the file to itself
        // Restores the big field for the checks after the reader is closed.
        tag.SetText("BIG", std::string(8000, 'b'));
    }
    // After these failed saves the tag does not claim the file holds it.
    EXPECT_FALSE(tag.FExists);
    FlacFile alone(Native(""));
    // A file with STREAMINFO alone is refused with flacNoMetaData and left as it was.
    EXPECT_EQ(tag.SaveToFile(alone.path), flacNoMetaData);
    EXPECT_EQ(readFile(alone.path), Native(""));

    // A disk that fills up while the temporary file is written.
    {
        // Room for no more than the original's size, so the temporary copy cannot be completed.
        FullDisk full(before.size());
        EXPECT_EQ(tag.SaveToFile(f.path), flacTempFile);
    }

    // None of the refused saves changed the file or left a temporary file behind.
    EXPECT_EQ(readFile(f.path), before);
    EXPECT_EQ(f.dir.entries().size(), 1u);
}

TEST(FlacFile, RewriteKeepsDatePermissionsAndLinks) {
    FlacFile f(Padded({"A=1"}));
    ::chmod(f.path.c_str(), 0640);
    // Permissions and date are set first so the rewritten file can be checked against them.
    ASSERT_TRUE(setModificationTime(f.path, 1000000000));
    TFlacTag tag;
    ASSERT_EQ(tag.LoadFromFile(f.path), flacSuccess);
    tag.PreserveFileDateTime = true;
    tag.SetText("BIG", std::string(8000, 'b'));  // rewrite
    ASSERT_EQ(tag.SaveToFile(f.path), flacSuccess);
    struct stat st {};
    ::stat(f.path.c_str(), &st);
    // The rewritten file gets the old modification time back because PreserveFileDateTime is set,
    // and keeps mode 0640.
    EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    // Saving through a link rewrites the file it points to.
    std::string link = f.dir.at("link.flac");
    ASSERT_EQ(::symlink(f.path.c_str(), link.c_str()), 0);
    tag.SetText("BIG", std::string(9000, 'c'));
    // The link must stay a link, and the new field must land in the file it points to.
    ASSERT_EQ(tag.SaveToFile(link), flacSuccess);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    TFlacTag back;
    ASSERT_EQ(back.LoadFromFile(f.path), flacSuccess);
    EXPECT_EQ(back.GetText("BIG"), std::string(9000, 'c'));
}

TEST(FlacFile, RemoveKeepsOtherBlocksAndAudio) {
    std::string app = "APPLdata";
    FlacFile f(Native(Block(2, false, app) + Block(6, false, Picture(3, "image/png", "", "P")) +
                      Block(4, true, Comment("v", {"A=1", "B=2"}))));
    // Removal drops the comment's fields and the picture.
    EXPECT_EQ(RemoveFlacTagFromFile(f.path, 0, false), flacSuccess);
    TFlacTag back;
    ASSERT_EQ(back.LoadFromFile(f.path), flacSuccess);
    EXPECT_EQ(back.Count(), 0);
    EXPECT_EQ(back.CoverArtCount(), 0);
    // The vendor string reads back as the default one.
    EXPECT_EQ(back.VendorString, "reference libFLAC 1.1.0 20030126");
    ASSERT_EQ(back.aMetaBlockOther.size(), 1u);
    // The application block and the audio are kept, and no padding is left.
    EXPECT_EQ(back.aMetaBlockOther[0].Data.Bytes(), app);
    EXPECT_EQ(back.FPadding, 0u);
    EXPECT_TRUE(EndsWith(readFile(f.path), kAudio));
}

// --- Ogg FLAC ----------------------------------------------------------------

namespace {

std::string OggFlac(const std::vector<std::string>& blocks, uint32_t firstAudioPage = 0) {
    // The first packet: the Ogg FLAC mapping header for version 1.0, the number of header packets
    // that follow as two big-endian bytes, then "fLaC" and STREAMINFO.
    std::string packet = std::string(
                             "\x7F"
                             "FLAC\x01\x00",
                             7) +
                         be(static_cast<uint32_t>(blocks.size()), 2) + "fLaC" + Block(0, blocks.empty(), kInfo);
    // The beginning-of-stream page, serial 0xABCD, number 0.
    TOggHeader h;
    h.TypeFlag = 2;
    h.Serial = 0xABCD;
    h.Segments = 1;
    h.LacingValues[0] = static_cast<uint8_t>(packet.size());
    std::string first = h.Serialize() + packet;
    SetOggPageChecksum(first);
    TMemoryStream out(first);
    out.Seek(0, TSeekOrigin::soEnd);
    TOGGStream writer(nullptr);
    writer.FirstOGGHeader = h;
    uint32_t seq = 1;
    // Each block becomes its own packet on pages numbered on from 1, seq moving forward by the
    // pages each one took.
    for (const std::string& b : blocks) {
        TMemoryStream p(b);
        seq += writer.CreateTagStream(p, out, seq);
    }
    // A nonzero firstAudioPage breaks the numbering at the audio pages.
    if (firstAudioPage) seq = firstAudioPage;
    // Three audio pages of 200 bytes each, filled with 'a', 'b' and 'c'; with one lacing value
    // each page is 228 bytes.
    for (int i = 0; i < 3; ++i) {
        TOggHeader a = h;
        a.TypeFlag = 0;
        a.AbsolutePosition = 4096u * (i + 1);
        a.PageNumber = seq++;
        a.LacingValues[0] = 200;
        std::string page = a.Serialize() + std::string(200, static_cast<char>('a' + i));
        SetOggPageChecksum(page);
        out.Write(page.data(), static_cast<int64_t>(page.size()));
    }
    return out.Bytes();
}

// Pages must carry valid checksums, be numbered 0, 1, 2 and so on in order, and together cover
// every byte.
void ExpectWellFormedOgg(const std::string& bytes) {
    auto pages = Pages(bytes);
    int64_t total = 0;
    for (size_t i = 0; i < pages.size(); ++i) {
        EXPECT_TRUE(pages[i].checksumOk) << "page " << i;
        EXPECT_EQ(pages[i].header.PageNumber, i) << "page " << i;
        total += pages[i].header.HeaderSize() + static_cast<int64_t>(pages[i].data.size());
    }
    EXPECT_EQ(total, static_cast<int64_t>(bytes.size()));
}

}  // namespace

TEST(OggFlac, LoadsBlocksSpreadOverPages) {
    std::string pic = Picture(3, "image/jpeg", "", std::string(9000, 'j'));  // three pages
    std::string bytes = OggFlac(
        {Block(4, false, Comment("v", {"title=Ogg"})), Block(6, false, pic), Block(1, true, std::string(300, '\0'))});
    TFlacTag tag;
    ASSERT_EQ(Load(tag, bytes), flacSuccess);
    EXPECT_EQ(tag.StreamType, fstOggFlac);
    EXPECT_TRUE(tag.Valid());
    EXPECT_EQ(tag.FSampleRate, 44100u);
    EXPECT_EQ(tag.GetText("TITLE"), "Ogg");
    ASSERT_EQ(tag.CoverArtCount(), 1);
    EXPECT_EQ(tag.MetaBlocksCoverArts[0].Data.Bytes(), pic);
    EXPECT_EQ(tag.FPadding, 300u);
    // Three audio pages of 28 header bytes and 200 data bytes.
    EXPECT_EQ(tag.FAudioSize, 3 * (28 + 200));

    // The first page is 79 bytes: 28 header bytes and a 51-byte packet (7 mapping bytes, the
    // 2-byte count, "fLaC" and the 38-byte STREAMINFO block); cutting 40 bytes into the next page
    // must fail the load.
    EXPECT_EQ(Load(tag, bytes.substr(0, 79 + 40)), flacError) << "header pages cut short";
    EXPECT_FALSE(tag.Loaded);
}

TEST(OggFlac, SmallChangeFillsTheOldPagesExactly) {
    std::string before =
        OggFlac({Block(4, false, Comment("v", {"TITLE=Old"})), Block(1, true, std::string(1000, '\0'))});
    TFlacTag tag;
    ASSERT_EQ(Load(tag, before), flacSuccess);
    tag.SetText("ARTIST", "Someone");
    // The new field fits in the pages of the old padding packet, so the save writes the same
    // number of bytes.
    std::string after = SaveOver(tag, before);
    EXPECT_EQ(after.size(), before.size());
    EXPECT_EQ(after.substr(after.size() - 3 * 228), before.substr(before.size() - 3 * 228)) << "audio pages untouched";
    ExpectWellFormedOgg(after);
    TFlacTag back;
    ASSERT_EQ(Load(back, after), flacSuccess);
    EXPECT_EQ(back.GetText("ARTIST"), "Someone");
    EXPECT_EQ(back.GetText("TITLE"), "Old");
    // The header still lists two packets, the comment and the padding.
    EXPECT_EQ(back.FOggFlacHeader.NumberOfHeaderPackets[1], 2);
}

TEST(OggFlac, RewriteRenumbersAudioPages) {
    const Change cases[] = {
        {"field larger than the padding",
         OggFlac({Block(4, false, Comment("v", {"A=1"})), Block(1, true, std::string(100, '\0'))}),
         [](TFlacTag& t) { t.SetText("LYRICS", std::string(5000, 'l')); }},
        {"no padding at all, audio numbered oddly", OggFlac({Block(4, true, Comment("v", {"A=1"}))}, 17),
         [](TFlacTag& t) { t.SetText("A", "2"); }},
        {"picture and seek table",
         OggFlac({Block(4, false, Comment("v", {"A=1"})), Block(3, false, std::string(18, 's')),
                  Block(1, true, std::string(100, '\0'))}),
         [](TFlacTag& t) { AddPicture(t, 300); }},
    };
    for (const Change& c : cases) {
        TFlacTag tag;
        const std::string after = Rewrite(c, tag);
        ExpectWellFormedOgg(after);
        EXPECT_EQ(OggAudio(after), OggAudio(c.before)) << c.what;
        TFlacTag back;
        ASSERT_EQ(Load(back, after), flacSuccess) << c.what;
        EXPECT_EQ(back.GetText("A"), tag.GetText("A")) << c.what;
        EXPECT_EQ(back.GetText("LYRICS"), tag.GetText("LYRICS")) << c.what;
        EXPECT_EQ(back.CoverArtCount(), tag.CoverArtCount()) << c.what;
        EXPECT_EQ(back.aMetaBlockOther.size(), tag.aMetaBlockOther.size()) << c.what;
        EXPECT_EQ(back.FPadding, 4096u) << c.what;
        // A rewrite lists one packet for each block after STREAMINFO: comment, padding, each
        // picture and each other block.
        EXPECT_EQ(back.FOggFlacHeader.NumberOfHeaderPackets[1], 2 + back.CoverArtCount() + back.aMetaBlockOther.size());
    }
}

TEST(OggFlac, HeaderPagesSharedWithOtherDataAreNotRewritten) {
    const std::string before = OggFlac({Block(4, false, Comment("v", {"A=1"})), Block(1, true, std::string(10, '\0'))});
    // Copies the stream with either a 5-byte audio packet added to the last header page (page 2)
    // or a page of serial 99 inserted after page 1.
    auto rebuild = [&](bool audioInLastHeader, bool foreignPage) {
        std::string out;
        auto pages = Pages(before);
        for (size_t i = 0; i < pages.size(); ++i) {
            OggPage p = pages[i];
            if (i == 2 && audioInLastHeader) {
                p.data += "AUDIO";
                p.header.LacingValues[p.header.Segments++] = 5;
            }
            std::string page = p.header.Serialize() + p.data;
            SetOggPageChecksum(page);
            out += page;
            if (i == 1 && foreignPage) {
                TOggHeader f = p.header;
                f.Serial = 99;
                f.Segments = 1;
                f.LacingValues[0] = 3;
                std::string other = f.Serialize() + "xyz";
                SetOggPageChecksum(other);
                out += other;
            }
        }
        return out;
    };
    for (bool audio : {true, false}) {
        // Exactly one change per run: audio in the last header page, or a foreign page among the
        // header pages.
        std::string bytes = rebuild(audio, !audio);
        TFlacTag tag;
        ASSERT_EQ(Load(tag, bytes), flacSuccess) << audio;
        EXPECT_EQ(tag.GetText("A"), "1");
        tag.SetText("A", "2");
        // Either way the save is refused with flacError and not a byte changes.
        EXPECT_EQ(SaveOver(tag, bytes, flacError), bytes) << audio;
    }
}

TEST(FlacTag, FuzzSeedsLoad) {
    // Real encoder output cut after a little audio: the seeds must reach the
    // save path of the fuzz target.
    for (const char* name : {"native.flac", "ogg.oga", "id3-picture.flac"}) {
        TFlacTag tag;
        EXPECT_EQ(tag.LoadFromFile(std::string(ORVELIN_SOURCE_DIR) + "/tests/tags/flac/corpus/" + name), flacSuccess)
            << name;
        // The Ogg seed has no ARTIST, and only the seed whose name starts with 'i' holds a
        // picture.
        EXPECT_EQ(tag.GetText("ARTIST"), name[0] == 'o' ? "" : "a") << name;
        EXPECT_EQ(tag.CoverArtCount(), name[0] == 'i' ? 1 : 0) << name;
    }
}

namespace {

// Counts the bytes read through it, to see what a load leaves unread.
class CountingStream final : public TStream {
public:
    // Wraps a TMemoryStream; only Read adds to read, so bytes passed over by seeking are not
    // counted.
    explicit CountingStream(std::string bytes) : m_(std::move(bytes)) {}
    int64_t Read(void* buffer, int64_t count) override {
        const int64_t n = m_.Read(buffer, count);
        read += n;
        return n;
    }
    int64_t Write(const void* buffer, int64_t count) override { return m_.Write(buffer, count); }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override { return m_.Seek(offset, origin); }
    bool SetSize(int64_t size) override { return m_.SetSize(size); }
    int64_t read = 0;

private:
    TMemoryStream m_;
};

}  // namespace

TEST(FlacTag, PicturesNotAskedForAreNotRead) {
    const std::string big(200000, 'j');
    const std::string bytes =
        Native(Block(4, false, Comment("v", {"TITLE=t"})) + Block(6, false, Picture(3, "image/jpeg", "", big)) +
               Block(1, true, std::string(64, '\0')));
    TFlacTag tag;
    // With pictures not parsed, the 200000-byte picture must be passed over instead of read: the
    // load reads under 20000 bytes.
    tag.ParseCoverArts = false;
    CountingStream s(bytes);
    ASSERT_EQ(tag.LoadFromStream(s), flacSuccess);
    EXPECT_LT(s.read, 20000);
    EXPECT_EQ(tag.GetText("TITLE"), "t");
    EXPECT_EQ(tag.CoverArtCount(), 0);
    // PicturesSkipped records that a picture was passed over.
    EXPECT_TRUE(tag.PicturesSkipped());
    // Saving would drop the picture: refused, the bytes untouched.
    tag.SetText("TITLE", "new");
    EXPECT_EQ(SaveOver(tag, bytes, flacError), bytes);

    TFlacTag all;
    CountingStream again(bytes);
    // A default load reads the picture and reports nothing skipped.
    ASSERT_EQ(all.LoadFromStream(again), flacSuccess);
    EXPECT_EQ(all.CoverArtCount(), 1);
    EXPECT_FALSE(all.PicturesSkipped());
}
