// What we write must play, verify and read back the same in independent
// tools: flac, metaflac, ogginfo, ffprobe and mutagen; and what they wrote
// (a CUESHEET block from metaflac) reads as they meant it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>

#include "common/files.h"
#include "support/files.h"
#include "support/process.h"
#include "support/tempdir.h"
#include "support/wav.h"
#include "tags/flac/flacbytes.h"
#include "tags/flac/flaccuesheet.h"
#include "tags/flac/flactaglibrary.h"
#include "tags/readback.h"

using namespace tags;
using namespace flactest;
using namespace testenv;

namespace {

// Runs a tool with its error output joined to its standard output: the
// checks below look for warnings in both.
Output Shell(const std::string& command) { return run(command + " 2>&1"); }

// The script goes through a file, away from shell quoting.
std::string Mutagen(const std::string& script, const std::string& path) {
    // The script is written next to the file it works on, after its import line, and is removed
    // after the run; the result is the tool's combined output.
    std::string file = path + ".py";
    writeFile(file, "import sys, mutagen\n" + script + "\n");
    std::string out =
        Shell("PYTHONIOENCODING=utf-8 " + mutagenPython() + " " + shellQuote(file) + " " + shellQuote(path)).out;
    std::remove(file.c_str());
    return out;
}

// Half a second of a stereo sine.
std::string SineWav() {
    // 44100 Hz, two channels, 16 bits; rate / 2 gives 22050 frames, half a second, with 440 Hz on
    // the left and 660 Hz on the right at a quarter of full scale.
    WavFormat format{44100, 2, 16};
    return wavBytes(format, pcm(format, format.rate / 2, [](int64_t i, int channel) {
                        return 0.25 * std::sin(2 * M_PI * (channel ? 660.0 : 440.0) * double(i) / 44100);
                    }));
}

// Adds an empty picture block, then fills the newest one through SetCoverArt as a type 3 JPEG of
// size bytes.
void AddJpeg(TFlacTag& tag, size_t size, const std::string& description) {
    TMemoryStream picture(std::string(size, 'j'));
    TFlacTagCoverArtInfo info;
    info.PictureType = 3;
    info.MIMEType = "image/jpeg";
    info.Description = description;
    tag.AddMetaDataCoverArt(nullptr, 0);
    EXPECT_TRUE(tag.SetCoverArt(tag.CoverArtCount() - 1, picture, info));
}

// Each test gets fresh files: the sine encoded by the flac tool once as native FLAC and once in
// Ogg, plus a 208-byte file that starts with the PNG signature.
class FlacInterop : public ::testing::Test {
protected:
    void SetUp() override {
        writeFile(dir.at("sine.wav"), SineWav());
        ASSERT_EQ(Shell("flac -s -f -o " + shellQuote(native) + " " + shellQuote(dir.at("sine.wav"))).status, 0);
        ASSERT_EQ(Shell("flac -s -f --ogg -o " + shellQuote(ogg) + " " + shellQuote(dir.at("sine.wav"))).status, 0);
        writeFile(png, std::string("\x89PNG\r\n\x1a\n", 8) + std::string(200, 'p'));
    }

    static void ExpectVerifies(const std::string& path) {
        // flac -t decodes the whole file and checks it, so a zero exit means the audio still
        // decodes.
        Output t = Shell("flac -t -s " + shellQuote(path));
        EXPECT_EQ(t.status, 0) << t.out;
    }

    // Besides ogginfo's exit status and the lack of warnings, each page's checksum is checked here
    // on its own.
    static void ExpectOggAccepted(const std::string& path) {
        Output info = Shell("ogginfo " + shellQuote(path));
        EXPECT_EQ(info.status, 0) << info.out;
        EXPECT_EQ(info.out.find("WARNING"), std::string::npos) << info.out;
        std::string bytes = readFile(path);
        for (const OggPage& p : Pages(bytes)) EXPECT_TRUE(p.checksumOk) << "page " << p.header.PageNumber;
    }

    static std::string NativeAudio(const std::string& path) {
        TFlacTag tag;
        EXPECT_EQ(tag.LoadFromFile(path), flacSuccess);
        std::string bytes = readFile(path);
        // Audio starts with a frame sync code.
        EXPECT_EQ(static_cast<uint8_t>(bytes[tag.FAudioOffset]), 0xFF);
        EXPECT_EQ(static_cast<uint8_t>(bytes[tag.FAudioOffset + 1]) & 0xFC, 0xF8);
        // Everything from the first frame on, compared before and after saves.
        return bytes.substr(static_cast<size_t>(tag.FAudioOffset));
    }

    // dir is declared before the paths so it already exists when they are built from it.
    TempDir dir;
    std::string native = dir.at("sine.flac");
    std::string ogg = dir.at("sine.oga");
    std::string png = dir.at("cover.png");
};

TEST_F(FlacInterop, ReadsWhatMetaflacWrote) {
    // --no-utf8-convert passes the Cyrillic bytes through as they are; the picture spec gives
    // type, MIME, description, size and file, and the lower-case title must be found as TITLE.
    ASSERT_EQ(Shell("metaflac --no-utf8-convert --set-tag=ARTIST=Мастер --set-tag=title=Песня --set-tag=GENRE=One "
                    "--set-tag=GENRE=Two "
                    "--import-picture-from=" +
                    shellQuote("3|image/png|Обложка|16x16x24|" + png) + " " + shellQuote(native))
                  .status,
              0);
    TFlacTag tag;
    ASSERT_EQ(tag.LoadFromFile(native), flacSuccess);
    EXPECT_EQ(tag.GetText("ARTIST"), "Мастер");
    EXPECT_EQ(tag.GetText("TITLE"), "Песня");
    std::vector<std::string> genres;
    EXPECT_TRUE(tag.GetMultipleValues("GENRE", genres));
    EXPECT_EQ(genres, (std::vector<std::string>{"One", "Two"}));
    // metaflac ends its output with a newline, so only the vendor string's length is compared.
    EXPECT_EQ(tag.VendorString,
              Shell("metaflac --show-vendor-tag " + shellQuote(native)).out.substr(0, tag.VendorString.size()));

    ASSERT_EQ(tag.CoverArtCount(), 1);
    TMemoryStream pic;
    TFlacTagCoverArtInfo info;
    ASSERT_TRUE(tag.GetCoverArt(0, pic, info));
    EXPECT_EQ(pic.Bytes(), readFile(png));
    EXPECT_EQ(info.MIMEType, "image/png");
    EXPECT_EQ(info.Description, "Обложка");
    EXPECT_EQ(info.Width, 16u);

    // Reads one stream property as metaflac prints it.
    auto show = [&](const char* what) {
        return std::stoll(Shell(std::string("metaflac --show-") + what + " " + shellQuote(native)).out);
    };
    EXPECT_EQ(tag.FSampleRate, show("sample-rate"));
    EXPECT_EQ(tag.FChannels, show("channels"));
    EXPECT_EQ(tag.FBitsPerSample, show("bps"));
    EXPECT_EQ(tag.FSamples, show("total-samples"));
    // 22050 samples at 44100 Hz.
    EXPECT_DOUBLE_EQ(tag.Playtime(), 0.5);
    EXPECT_EQ(tag.aMetaBlockOther.size(), 1u);  // the seek table flac writes
}

TEST_F(FlacInterop, NativeInPlaceAndRewriteKeepTheAudio) {
    const std::string audio = NativeAudio(native);
    const int64_t size = common::fileSize(native);
    TFlacTag tag;
    ASSERT_EQ(tag.LoadFromFile(native), flacSuccess);
    tag.SetText("ARTIST", "Мастер");
    tag.SetMultipleValues("GENRE", {"Rock", "Jazz"});
    // A CR LF inside a value must survive unchanged.
    tag.SetText("comment", "line one\r\nline two");
    struct stat before {
    }, after{};
    ::stat(native.c_str(), &before);
    // The three short fields fit in the padding flac wrote, so this save patches the file in
    // place.
    ASSERT_EQ(tag.SaveToFile(native), flacSuccess);
    readback::ExpectSaved(native, audio);
    ::stat(native.c_str(), &after);
    EXPECT_EQ(common::fileSize(native), size) << "fits the padding";
    EXPECT_EQ(after.st_ino, before.st_ino) << "patched, not replaced";
    ExpectVerifies(native);
    EXPECT_EQ(NativeAudio(native), audio);
    // metaflac reads the fields back in the order set, with the two GENRE values as separate
    // fields and every name upper-cased.
    EXPECT_EQ(Shell("metaflac --no-utf8-convert --export-tags-to=- " + shellQuote(native)).out,
              "ARTIST=Мастер\nGENRE=Rock\nGENRE=Jazz\nCOMMENT=line one\r\nline two\n");

    // A 20000-byte picture does not fit the padding, so the next save rewrites the file.
    AddJpeg(tag, 20000, "front");
    tag.PaddingSizeToWrite = 4096;
    ASSERT_EQ(tag.SaveToFile(native), flacSuccess);
    readback::ExpectSaved(native, audio);
    ::stat(native.c_str(), &after);
    EXPECT_NE(after.st_ino, before.st_ino) << "rewritten through a temporary file";
    // The four entries are the WAV, the two encoded files and the PNG.
    EXPECT_EQ(dir.entries().size(), 4u) << "no temporary file left";
    ExpectVerifies(native);
    EXPECT_EQ(NativeAudio(native), audio);
    Output list = Shell("metaflac --list --block-type=PADDING,PICTURE " + shellQuote(native));
    EXPECT_NE(list.out.find("length: 4096"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("description: front"), std::string::npos) << list.out;

    // mutagen must see the same artist, both genres in order, and the picture with its MIME type
    // and full size.
    std::string py = Mutagen(
        "f = mutagen.File(sys.argv[1])\n"
        "print(f['artist'][0], '|'.join(f['genre']), len(f.pictures), f.pictures[0].mime, len(f.pictures[0].data))",
        native);
    EXPECT_EQ(py, "Мастер Rock|Jazz 1 image/jpeg 20000\n");
}

TEST_F(FlacInterop, ReadsWhatMutagenWrote) {
    // mutagen writes an album, a track number and a type 4 GIF; the reader must get them in the
    // same form.
    Mutagen(
        "from mutagen.flac import Picture\n"
        "f = mutagen.File(sys.argv[1])\n"
        "f['album'] = 'Альбом'; f['tracknumber'] = ['7']\n"
        "p = Picture(); p.type = 4; p.mime = 'image/gif'; p.desc = 'back'; p.data = b'GIF89a'\n"
        "f.add_picture(p); f.save()",
        native);
    TFlacTag tag;
    ASSERT_EQ(tag.LoadFromFile(native), flacSuccess);
    EXPECT_EQ(tag.GetText("ALBUM"), "Альбом");
    EXPECT_EQ(tag.GetText("TRACKNUMBER"), "7");
    TMemoryStream pic;
    TFlacTagCoverArtInfo info;
    ASSERT_TRUE(tag.GetCoverArt(0, pic, info));
    EXPECT_EQ(pic.Bytes(), "GIF89a");
    EXPECT_EQ(info.PictureType, 4u);
    EXPECT_EQ(info.Description, "back");
}

TEST_F(FlacInterop, OggInPlaceAndRewriteStayValid) {
    // The content of the audio pages, to compare after each save.
    const std::string audio = OggAudio(readFile(ogg));
    const int64_t size = common::fileSize(ogg);
    TFlacTag tag;
    ASSERT_EQ(tag.LoadFromFile(ogg), flacSuccess);
    EXPECT_EQ(tag.StreamType, fstOggFlac);
    // The stream info inside the Ogg header holds the same 22050 samples as the WAV.
    EXPECT_EQ(tag.FSamples, 22050);
    tag.SetText("ARTIST", "Мастер");
    tag.SetText("TITLE", "Ogg");
    tag.PaddingSizeToWrite = 10000;  // room to grow a padding packet that fills the old pages
    ASSERT_EQ(tag.SaveToFile(ogg), flacSuccess);
    readback::ExpectSaved(ogg, audio);
    // The two fields fit in the existing header pages, so the size stays exactly the same.
    EXPECT_EQ(common::fileSize(ogg), size);
    ExpectOggAccepted(ogg);
    ExpectVerifies(ogg);
    EXPECT_EQ(OggAudio(readFile(ogg)), audio);

    AddJpeg(tag, 12000, "");  // spans several pages
    tag.PaddingSizeToWrite = 4096;
    ASSERT_EQ(tag.SaveToFile(ogg), flacSuccess);
    readback::ExpectSaved(ogg, audio);
    // The picture no longer fits the old header pages, so the file is rewritten and changes size
    // while its audio stays equal.
    EXPECT_NE(common::fileSize(ogg), size);
    ExpectOggAccepted(ogg);
    ExpectVerifies(ogg);
    EXPECT_EQ(OggAudio(readFile(ogg)), audio);

    // ffprobe and mutagen, each reading the stream its own way, must find the new fields.
    Output probe = Shell("ffprobe -v error -show_entries stream_tags=ARTIST,TITLE -of default=nw=1 " + shellQuote(ogg));
    EXPECT_NE(probe.out.find("ARTIST=Мастер"), std::string::npos) << probe.out;
    EXPECT_NE(probe.out.find("TITLE=Ogg"), std::string::npos) << probe.out;
    std::string py = Mutagen(
        "f = mutagen.File(sys.argv[1])\n"
        "print(type(f).__name__, f['artist'][0], f['title'][0])",
        ogg);
    EXPECT_EQ(py, "OggFLAC Мастер Ogg\n");
}

TEST_F(FlacInterop, RemoveLeavesPlayableFiles) {
    // Gives the file a field and a picture first, so the removal has both to take away.
    ASSERT_EQ(Shell("metaflac --no-utf8-convert --set-tag=ARTIST=x --import-picture-from=" +
                    shellQuote("3|image/png||16x16x24|" + png) + " " + shellQuote(native))
                  .status,
              0);
    // Removal runs on the native and the Ogg file alike.
    for (const std::string& path : {native, ogg}) {
        const std::string audio = readback::AudioOf(path);
        EXPECT_EQ(RemoveFlacTagFromFile(path, 0, false), flacSuccess) << path;
        readback::ExpectSaved(path, audio);
        ExpectVerifies(path);
        TFlacTag tag;
        ASSERT_EQ(tag.LoadFromFile(path), flacSuccess) << path;
        EXPECT_EQ(tag.Count(), 0) << path;
        EXPECT_EQ(tag.CoverArtCount(), 0) << path;
    }
    // metaflac finds no fields left.
    EXPECT_EQ(Shell("metaflac --no-utf8-convert --export-tags-to=- " + shellQuote(native)).out, "");
    ExpectOggAccepted(ogg);
}

// The block metaflac makes from a sheet: track offsets in samples, the
// pregap's INDEX 00 before INDEX 01, and the lead-out at the end. Cut short
// anywhere, the block reads as no sheet; a save keeps it byte for byte.
TEST_F(FlacInterop, ReadsTheCueSheetMetaflacImported) {
    // Cue times are minutes:seconds:frames at 75 frames a second, so one frame is 588 samples at
    // 44100 Hz: track 2's INDEX 00 at frame 8 is sample 4704, its INDEX 01 at frame 10 is 5880,
    // and track 3 at frame 20 is 11760.
    writeFile(dir.at("sheet.cue"),
              "FILE \"sine.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
              "  TRACK 02 AUDIO\n    INDEX 00 00:00:08\n    INDEX 01 00:00:10\n"
              "  TRACK 03 AUDIO\n    ISRC ABCDE1234567\n    INDEX 01 00:00:20\n");
    ASSERT_EQ(
        Shell("metaflac --import-cuesheet-from=" + shellQuote(dir.at("sheet.cue")) + " " + shellQuote(native)).status,
        0);
    TFlacTag tag;
    ASSERT_EQ(tag.LoadFromFile(native), flacSuccess);
    TFlacCueSheet sheet;
    ASSERT_TRUE(GetFlacCueSheet(tag, sheet));
    ASSERT_EQ(sheet.Tracks.size(), 4u);
    // 88200 samples, two seconds at 44100 Hz.
    EXPECT_EQ(sheet.LeadIn, 88200u);
    EXPECT_EQ(sheet.Tracks[0].Offset, 0u);
    EXPECT_EQ(sheet.Tracks[1].Offset, 4704u);  // at its INDEX 00
    ASSERT_EQ(sheet.Tracks[1].Indices.size(), 2u);
    EXPECT_EQ(sheet.Tracks[1].Indices[1].Number, 1);
    // 5880 - 4704.
    EXPECT_EQ(sheet.Tracks[1].Indices[1].Offset, 1176u);  // INDEX 01, from the track's offset
    EXPECT_EQ(sheet.Tracks[2].Offset, 11760u);
    EXPECT_EQ(sheet.Tracks[2].ISRC, "ABCDE1234567");
    EXPECT_TRUE(sheet.Tracks[2].Audio);
    // The lead-out track is numbered 170 and sits at the end of the 22050 samples.
    EXPECT_EQ(sheet.Tracks[3].Number, 170);
    EXPECT_EQ(sheet.Tracks[3].Offset, 22050u);

    // The cue sheet is kept among the other blocks as raw bytes.
    std::string block;
    for (const TMetaData& m : tag.aMetaBlockOther)
        if (m.BlockType == flacBlockCueSheet) block = m.Data.Bytes();
    // Every prefix, from empty upward in steps of 7 bytes, must fail to parse.
    for (size_t size = 0; size < block.size(); size += 7)
        EXPECT_FALSE(ParseCueSheetBlock(block.substr(0, size), sheet)) << size;
    // A failed parse leaves no tracks behind, though the sheet held four before it.
    EXPECT_TRUE(sheet.Tracks.empty());

    const std::string exported = Shell("metaflac --export-cuesheet-to=- " + shellQuote(native)).out;
    // metaflac prints track offset plus index offset as one sample count.
    EXPECT_NE(exported.find("INDEX 01 5880"), std::string::npos) << exported;
    tag.SetText("TITLE", "Kept");
    tag.PaddingSizeToWrite = 0;  // no room to spare: the file is rewritten
    tag.ForceReWrite = true;
    // The cue sheet must come through a full rewrite unchanged.
    ASSERT_EQ(tag.SaveToFile(native), flacSuccess);
    EXPECT_EQ(Shell("metaflac --export-cuesheet-to=- " + shellQuote(native)).out, exported);
}

}  // namespace
