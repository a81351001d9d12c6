// The tag editor on real files from ffmpeg, tagged further by mutagen: an
// edit changes exactly what was edited as mutagen reads it back, with the
// audio unchanged; refused saves and deletes leave the file byte-identical;
// the text commands; the pictures; and saving the file that plays.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <sstream>

#include "common/text.h"
#include "image/imageloader.h"
#include "support/disk.h"
#include "tags/facade/tagslibrary.h"
#include "tags/readback.h"
#include "ui/editingfixture.h"
#include "ui/tform7.h"

using testenv::shellQuote;
using ui::TForm7;

namespace {

const std::string kNewTitle = "Новое название";

// Tags every fixture starts with, and pictures mutagen adds where the format has them.
const std::string kMetadata =
    "-metadata title='Old title' -metadata artist=Artist -metadata album=Album -metadata date=2001 "
    "-metadata track=3/12 -metadata genre=Rock -metadata comment=Remark -metadata mood=calm";

struct Format {
    const char* file;
    const char* options;  // ffmpeg's
    TForm7::TPage page;
    const char* key;     // the edited field's key in mutagen's lines
    const char* script;  // mutagen, on sys.argv[1], before the test
};

constexpr const char* kMP3Script = R"(
from mutagen.id3 import ID3, APIC, TXXX, WXXX
from mutagen.apev2 import APEv2, APEValue, BINARY
a = APEv2()
a['Title'] = 'Old title'; a['Artist'] = 'Ape artist'; a['Mood'] = 'calm'
a['Cover Art (Front)'] = APEValue(b'front\x00' + open(d + 'a.png','rb').read(), BINARY)
a.save(sys.argv[1])
t = ID3(sys.argv[1])
t.add(APIC(encoding=3, mime='image/png', type=3, desc='front', data=open(d + 'a.png','rb').read()))
t.add(APIC(encoding=3, mime='image/png', type=4, desc='back', data=open(d + 'b.png','rb').read()))
t.add(TXXX(encoding=3, desc='CATALOG', text=['X-1']))
t.add(WXXX(encoding=3, desc='home', url='http://example.org/'))
t.save(v2_version=3, v1=2)
)";
constexpr const char* kWMAScript = R"(
import struct
from mutagen.asf import ASF, ASFByteArrayAttribute
f = ASF(sys.argv[1])
f['Title'] = 'Old title'; f['Author'] = 'Artist'; f['WM/AlbumTitle'] = 'Album'; f['WM/Year'] = '2001'
f['WM/TrackNumber'] = '3'; f['WM/Genre'] = 'Rock'; f['Description'] = 'Remark'; f['WM/Mood'] = 'calm'
def picture(kind, n):
    data = open(d + n, 'rb').read()
    return ASFByteArrayAttribute(struct.pack('<BI', kind, len(data)) + 'image/png\0'.encode('utf-16-le') +
                                 (n + '\0').encode('utf-16-le') + data)
f['WM/Picture'] = [picture(3, 'a.png'), picture(4, 'b.png')]
f.save()
)";
constexpr const char* kFlacScript = R"(
from mutagen.flac import FLAC, Picture
f = FLAC(sys.argv[1])
for n, kind in (('a.png', 3), ('b.png', 4)):
    p = Picture(); p.type = kind; p.mime = 'image/png'; p.desc = n; p.data = open(d + n, 'rb').read(); f.add_picture(p)
f.save()
)";
// Vorbis and Opus comments carry pictures as FLAC picture blocks in base64.
constexpr const char* kOggScript = R"(
import base64, mutagen
from mutagen.flac import Picture
f = mutagen.File(sys.argv[1])
pictures = []
for n, kind in (('a.png', 3), ('b.png', 4)):
    p = Picture(); p.type = kind; p.mime = 'image/png'; p.desc = n; p.data = open(d + n, 'rb').read()
    pictures.append(base64.b64encode(p.write()).decode('ascii'))
f['metadata_block_picture'] = pictures
f.save()
)";
constexpr const char* kMP4Script = R"(
from mutagen.mp4 import MP4, MP4Cover
f = MP4(sys.argv[1])
f['covr'] = [MP4Cover(open(d + n, 'rb').read(), MP4Cover.FORMAT_PNG) for n in ('a.png', 'b.png')]
f.save()
)";
constexpr const char* kWAVScript = R"(
from mutagen.wave import WAVE
from mutagen.id3 import TIT2, TPE1, APIC
f = WAVE(sys.argv[1]); f.add_tags()
f.tags.add(TIT2(encoding=3, text=['Old title'])); f.tags.add(TPE1(encoding=3, text=['Artist']))
f.tags.add(APIC(encoding=3, mime='image/png', type=3, desc='', data=open(d + 'a.png','rb').read()))
f.save()
)";
// ffmpeg writes no tag into AIFF: its ID3 chunk comes from mutagen.
constexpr const char* kAIFFScript = R"(
from mutagen.aiff import AIFF
from mutagen.id3 import TIT2, TPE1, TALB, TXXX, APIC
f = AIFF(sys.argv[1]); f.add_tags()
f.tags.add(TIT2(encoding=3, text=['Old title'])); f.tags.add(TPE1(encoding=3, text=['Artist']))
f.tags.add(TALB(encoding=1, text=['Album'])); f.tags.add(TXXX(encoding=3, desc='MOOD', text=['calm']))
for n, kind in (('a.png', 3), ('b.png', 4)):
    f.tags.add(APIC(encoding=3, mime='image/png', type=kind, desc=n, data=open(d + n, 'rb').read()))
f.save()
)";
// ffmpeg's APEv2 tag, and two covers beside it.
constexpr const char* kWavPackScript = R"(
from mutagen.apev2 import APEv2, APEValue, BINARY
a = APEv2(sys.argv[1])
for n, name in (('a.png', 'Front'), ('b.png', 'Back')):
    a['Cover Art (%s)' % name] = APEValue(n.encode() + b'\x00' + open(d + n, 'rb').read(), BINARY)
a.save()
)";

// An ID3v2 tag with no room to spare, so that any growth rewrites the file;
// no ID3v1 or APE tag, so that a title is one line of mutagen's.
constexpr const char* kTightMP3Script = R"(
from mutagen.id3 import ID3, TIT2, TPE1, TXXX, APIC
t = ID3(); t.add(TIT2(encoding=3, text=['Old title'])); t.add(TPE1(encoding=3, text=['Artist']))
t.add(TXXX(encoding=3, desc='CATALOG', text=['X-1']))
t.add(APIC(encoding=3, mime='image/png', type=3, desc='', data=open(d + 'a.png','rb').read()))
t.add(APIC(encoding=3, mime='image/png', type=4, desc='back', data=open(d + 'b.png','rb').read()))
t.save(sys.argv[1], v2_version=3, v1=0, padding=lambda info: 0)
)";

const Format kFormats[] = {
    {"id3.mp3", "-c:a libmp3lame -id3v2_version 3", TForm7::pgID3v2, "ID3 TIT2", kMP3Script},
    {"ape.mp3", "-c:a libmp3lame -id3v2_version 3", TForm7::pgAPE, "APE Title", kMP3Script},
    {"a.flac", "-c:a flac", TForm7::pgOther, "TAGS title", kFlacScript},
    {"a.ogg", "-c:a libvorbis", TForm7::pgOther, "TAGS title", kOggScript},
    {"a.opus", "-c:a libopus", TForm7::pgOther, "TAGS title", kOggScript},
    {"a.m4a", "-c:a aac", TForm7::pgOther, "TAGS \xC2\xA9nam", kMP4Script},
    {"a.wma", "-c:a wmav2 -map_metadata -1", TForm7::pgOther, "TAGS Title", kWMAScript},
    {"a.wav", "-c:a pcm_s16le", TForm7::pgOther, "TAGS TIT2", kWAVScript},
    {"a.aiff", "-c:a pcm_s16be", TForm7::pgOther, "TAGS TIT2", kAIFFScript},
    {"a.wv", "-c:a wavpack", TForm7::pgOther, "APE title", kWavPackScript},
    {"a.oga", "-c:a flac -f ogg", TForm7::pgOther, "TAGS title", ""},
};
const Format kTightMP3 = {"tight.mp3", "-c:a libmp3lame -write_id3v2 0", TForm7::pgID3v2, "ID3 TIT2", kTightMP3Script};

// Lines an edit adds beside the edited field where the facade decides it:
// it writes every tag of a file from one set of fields, so a WAV file's ID3
// chunk gains what its RIFF INFO chunk holds. Nothing may go or change.
const std::map<std::string, std::vector<std::string>> kAddedBeside = {
    {"a.wav",
     {"TAGS COMM::eng COMM(encoding=<Encoding.UTF16: 1>, lang='eng', desc='', text=['Remark'])",
      "TAGS TALB TALB(encoding=<Encoding.UTF16: 1>, text=['Album'])",
      "TAGS TCON TCON(encoding=<Encoding.UTF16: 1>, text=['Rock'])",
      "TAGS TDRC TDRC(encoding=<Encoding.UTF16: 1>, text=['2001'])",
      "TAGS TXXX:ENCODERTOOL TXXX(encoding=<Encoding.UTF16: 1>, desc='ENCODERTOOL', text=['Lavf"}},
};

// Every item of every tag mutagen finds, one "TAG key [index] value" line
// each; a picture is its type, MIME type, description, size and a hash of
// its bytes, so that any picture lost or changed shows.
constexpr const char* kListing = R"(import sys, base64, hashlib, mutagen
from mutagen.id3 import ID3, ID3NoHeaderError, ParseID3v1
from mutagen.apev2 import APEv2, APENoHeaderError, BINARY
from mutagen.flac import Picture
path = sys.argv[1]
def sha(b): return hashlib.sha256(b).hexdigest()[:24]
def picture(p):
    return 'picture type=%d mime=%s desc=%r %d bytes sha %s' % (
        getattr(p, 'type', -1), getattr(p, 'mime', ''), getattr(p, 'desc', ''), len(p.data), sha(p.data))
def show(k, x):
    if isinstance(getattr(x, 'data', None), bytes): return picture(x)
    if k.lower() == 'metadata_block_picture': return picture(Picture(base64.b64decode(x)))
    if getattr(x, 'kind', None) == BINARY: return 'binary %d bytes sha %s' % (len(x.value), sha(x.value))
    if isinstance(getattr(x, 'value', None), bytes): return 'bytes %d sha %s' % (len(x.value), sha(x.value))
    if isinstance(x, bytes):
        return '%s %s %d bytes sha %s' % (type(x).__name__, getattr(x, 'imageformat', ''), len(x), sha(x))
    r = repr(x)
    return r if len(r) <= 300 else '%s... %d chars sha %s' % (r[:100], len(r), sha(r.encode()))
def dump(prefix, tags):
    for k, v in tags.items():
        if isinstance(v, list):
            for i, x in enumerate(v): print(prefix, k, i, show(k, x))
        else: print(prefix, k, show(k, v))
f = mutagen.File(path)
print('FILE', type(f).__name__ if f is not None else None)
try: dump('ID3', ID3(path))
except ID3NoHeaderError: pass
try: dump('APE', APEv2(path))
except APENoHeaderError: pass
if f is not None and f.tags is not None and not isinstance(f.tags, APEv2) and type(f).__name__ != 'MP3':
    dump('TAGS', f.tags)
for p in getattr(f, 'pictures', []): print('PICTURE', picture(p))
data = open(path, 'rb').read()
if data[-128:-125] == b'TAG' and data[-32:-24] != b'APETAGEX':
    for k, v in (ParseID3v1(data[-128:]) or {}).items(): print('ID3v1', k, v)
)";

// The lines of two sorted listings that only one of them has.
struct Diff {
    std::vector<std::string> gone, added;
};
Diff diff(const std::vector<std::string>& before, const std::vector<std::string>& after) {
    Diff d;
    std::set_difference(before.begin(), before.end(), after.begin(), after.end(), std::back_inserter(d.gone));
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(d.added));
    return d;
}

// What keeps a write from happening: no write permission, a full disk, or
// another opener's exclusive lock, the one the tag library's writers respect.
enum class Refusal { ReadOnly, FullDisk, Locked };
class Refusing {
public:
    Refusing(Refusal how, const std::string& path) {
        if (how == Refusal::ReadOnly) readOnly_ = std::make_unique<testenv::ReadOnly>(path);
        if (how == Refusal::FullDisk) full_ = std::make_unique<testenv::FullDisk>();
        if (how == Refusal::Locked) {
            lock_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            EXPECT_EQ(::flock(lock_, LOCK_EX | LOCK_NB), 0) << path;
        }
    }
    ~Refusing() {
        if (lock_ >= 0) ::close(lock_);
    }
    Refusing(const Refusing&) = delete;
    Refusing& operator=(const Refusing&) = delete;

private:
    std::unique_ptr<testenv::ReadOnly> readOnly_;
    std::unique_ptr<testenv::FullDisk> full_;
    int lock_ = -1;
};

struct Refused {
    const Format& format;
    Refusal how;
    int code;  // the facade's, whose text the warning shows
    std::string name() const {
        return how == Refusal::ReadOnly ? "read-only" : how == Refusal::FullDisk ? "full disk" : "locked";
    }
};

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

struct TagEditor : testenv::Editing {
    std::string music() { return env.dir.path + "music/"; }
    void SetUp() override {
        common::makeDirectories(music());
        for (const char* p : {"a.png", "b.png"})
            readback::Must(
                "ffmpeg -nostdin -v error -y -f lavfi -i color=c=" + std::string(p[0] == 'a' ? "red" : "blue") +
                ":s=40x30 -frames:v 1 " + shellQuote(music() + p));
    }
    std::string make(const Format& f) {
        std::string path = music() + f.file;
        const bool wma = std::string(f.file).ends_with(".wma");
        readback::Must("ffmpeg -nostdin -v error -y -f lavfi -i sine=frequency=440:duration=1 -ac 2 " +
                       (wma ? std::string() : kMetadata) + " " + f.options + " " + shellQuote(path));
        if (*f.script) readback::Python("import sys\nd = '" + music() + "'\n" + f.script, path);
        return path;
    }
    // The editor on the first row, showing the page.
    TForm7& open(const std::string& path, TForm7::TPage page) {
        startWith({{"row", 1, path}});
        f->StringGrid1.SetRow(0);
        f->FileInfoPLMenu.Click();
        TForm7& w = *run->program.Form7;
        EXPECT_TRUE(w.Showing());
        w.PageControlTags.ActivePageIndex.set(page);
        return w;
    }
    // mutagen's view of every tag, sorted.
    std::vector<std::string> mutagen(const std::string& path) {
        std::vector<std::string> lines = linesOf(readback::Python(kListing, path));
        std::sort(lines.begin(), lines.end());
        return lines;
    }
    // Every box shown is the warning: the tag library's text for the code,
    // a space and the page's caption.
    void expectWarnings(TForm7& w, const Refused& c) {
        ASSERT_FALSE(dialogs().calls.empty());
        const std::string caption = w.PageControlTags.Pages()[size_t(c.format.page)]->Caption();
        for (const auto& box : dialogs().calls) {
            EXPECT_EQ(box.text, tags::ErrorCodeToText(c.code) + " " + caption);
            EXPECT_EQ(box.flags, unsigned(ui::MB_ICONWARNING | ui::MB_OK));
            EXPECT_EQ(box.caption, "Внимание!");
        }
    }
    // The audio as the tests of the tag library compare it; WMA's decoded.
    static std::string audioOf(const std::string& path) {
        return path.ends_with(".wma") ? readback::Decoded(path) : readback::AudioOf(path);
    }
};

}  // namespace

TEST_F(TagEditor, AnEditChangesOnlyThatFieldAsMutagenReadsItBack) {
    for (const Format& fmt : kFormats) {
        SCOPED_TRACE(fmt.file);
        const std::string path = make(fmt);
        const std::string audio = audioOf(path);
        const std::vector<std::string> before = mutagen(path);
        TForm7& w = open(path, fmt.page);
        ASSERT_EQ(w.FieldText(fmt.page, TForm7::fTitle), "Old title");
        w.SetFieldText(fmt.page, TForm7::fTitle, kNewTitle);
        w.SaveTAGS();
        EXPECT_TRUE(dialogs().calls.empty()) << lastQuestion();
        EXPECT_EQ(audioOf(path), audio);
        EXPECT_EQ(readback::Read(path).status, 0);

        // Only lines of the edited field differ; every other field and
        // every picture, by its bytes, is as it was.
        const Diff d = diff(before, mutagen(path));
        auto edited = [&](const std::string& l) {
            return common::toLower(l).find(common::toLower(fmt.key)) != std::string::npos ||
                   (fmt.page == TForm7::pgID3v2 && l.starts_with("ID3v1 TIT2 "));
        };
        for (const std::string& l : d.gone) EXPECT_TRUE(edited(l)) << "changed or lost: " << l;
        auto beside = [&](const std::string& l) {
            auto allowed = kAddedBeside.find(fmt.file);
            return allowed != kAddedBeside.end() && std::any_of(allowed->second.begin(), allowed->second.end(),
                                                                [&](const std::string& a) { return l.starts_with(a); });
        };
        for (const std::string& l : d.added) EXPECT_TRUE(edited(l) || beside(l)) << "added: " << l;
        EXPECT_TRUE(std::any_of(d.added.begin(), d.added.end(),
                                [](const std::string& l) { return l.find(kNewTitle) != std::string::npos; }));
        // The window shows what the file holds now, and so does the row.
        EXPECT_EQ(w.FieldText(fmt.page, TForm7::fTitle), kNewTitle);
        EXPECT_EQ(w.FieldText(fmt.page, TForm7::fArtist), fmt.page == TForm7::pgAPE ? "Ape artist" : "Artist");
        EXPECT_NE(f->StringGrid1.Cell(1, 0).find(" - "), std::string::npos);

        // Saving again with nothing changed writes nothing.
        const std::string bytes = testenv::readFile(path);
        w.SaveTAGS();
        EXPECT_EQ(testenv::readFile(path), bytes);
        w.Close();
    }
}

TEST_F(TagEditor, ARefusedSaveShowsTheReasonAndLeavesTheFileByteIdentical) {
    const Refused cases[] = {
        {kFormats[0], Refusal::ReadOnly, tags::trErrorOpeningFile},
        {kFormats[1], Refusal::ReadOnly, tags::trErrorOpeningFile},
        {kFormats[2], Refusal::ReadOnly, tags::trErrorOpeningFile},
        {kFormats[5], Refusal::ReadOnly, tags::trErrorOpeningFile},
        {kFormats[0], Refusal::FullDisk, tags::trErrorWritingFile},
        {kFormats[2], Refusal::FullDisk, tags::trErrorWritingFile},
        {kFormats[0], Refusal::Locked, tags::trFileLocked},
        {kFormats[1], Refusal::Locked, tags::trFileLocked},
        {kFormats[2], Refusal::Locked, tags::trFileLocked},
        {kFormats[3], Refusal::Locked, tags::trFileLocked},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(std::string(c.format.file) + " " + c.name());
        const std::string path = make(c.format);
        TForm7& w = open(path, c.format.page);
        const std::string bytes = testenv::readFile(path);
        const std::vector<std::string> before = mutagen(path);
        w.SetFieldText(c.format.page, TForm7::fTitle, kNewTitle);
        dialogs().calls.clear();
        {
            Refusing refusing(c.how, path);
            w.SaveTAGS();
        }
        EXPECT_EQ(testenv::readFile(path), bytes);
        expectWarnings(w, c);
        if (c.how != Refusal::Locked) {
            // The window shows the file as it still is.
            EXPECT_EQ(w.FieldText(c.format.page, TForm7::fTitle), "Old title");
        } else {
            // The file could not be read either: the edit stays, and saves
            // once the other program lets go, onto the tags as they are.
            EXPECT_EQ(w.FieldText(c.format.page, TForm7::fTitle), kNewTitle);
            dialogs().calls.clear();
            w.SaveTAGS();
            EXPECT_TRUE(dialogs().calls.empty()) << lastQuestion();
            for (const std::string& l : diff(before, mutagen(path)).gone)
                EXPECT_TRUE(common::toLower(l).find(common::toLower(c.format.key)) != std::string::npos ||
                            l.starts_with("ID3v1 TIT2 "))
                    << "lost: " << l;
            EXPECT_EQ(w.FieldText(c.format.page, TForm7::fTitle), kNewTitle);
        }
        w.Close();
    }
}

TEST_F(TagEditor, ARefusedDeleteShowsTheReasonAndLeavesTheFileByteIdentical) {
    const Refused cases[] = {
        {kFormats[0], Refusal::ReadOnly, tags::trErrorOpeningFile},
        {kFormats[1], Refusal::Locked, tags::trFileLocked},
        // The general page removes every format the file has; one it could
        // not remove is reported, not passed over.
        {kFormats[2], Refusal::ReadOnly, tags::trErrorOpeningFile},
        {kFormats[5], Refusal::ReadOnly, tags::trErrorOpeningFile},
        {kFormats[2], Refusal::FullDisk, tags::trErrorWritingFile},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(std::string(c.format.file) + " " + c.name());
        const std::string path = make(c.format);
        TForm7& w = open(path, c.format.page);
        const std::string bytes = testenv::readFile(path);
        dialogs().calls.clear();
        dialogs().boxAnswers.push_back(ui::IDYES);
        {
            Refusing refusing(c.how, path);
            w.ButtonDeleteTags.OnClick();
        }
        EXPECT_EQ(testenv::readFile(path), bytes);
        ASSERT_FALSE(dialogs().calls.empty());
        dialogs().calls.erase(dialogs().calls.begin());  // the question
        expectWarnings(w, c);
        EXPECT_EQ(w.FieldText(c.format.page, TForm7::fTitle), "Old title");
        w.Close();
    }
}

TEST_F(TagEditor, OpenedOnAnotherRowWhileItShowsItLoadsThatRow) {
    const std::string mp3 = make(kFormats[0]), flac = make(kFormats[2]);
    startWith({{"mp3", 1, mp3}, {"flac", 1, flac}});
    f->StringGrid1.SetRow(0);
    f->FileInfoPLMenu.Click();
    TForm7& w = *run->program.Form7;
    // The placeholder behind the APE box shows only while the box is empty.
    ASSERT_TRUE(w.ImageAPETag.Picture());
    EXPECT_FALSE(w.ImageAPEPlaceholder.Visible());
    w.SetFieldText(TForm7::pgID3v2, TForm7::fTitle, "typed, not saved");
    dialogs().openAnswers.push_back({music() + "b.png"});
    w.BrowsePictureID3v2Menu.Click();

    f->StringGrid1.SetRow(1);
    f->FileInfoPLMenu.Click();
    EXPECT_TRUE(w.Showing());
    EXPECT_EQ(w.EditFilePathTag.Text(), flac);
    EXPECT_EQ(w.ShownPage(), TForm7::pgOther);
    EXPECT_FALSE(w.TabSheetID3v2.TabVisible());
    EXPECT_EQ(w.FieldText(TForm7::pgOther, TForm7::fTitle), "Old title");
    // Nothing of the earlier file stays.
    EXPECT_TRUE(w.FieldText(TForm7::pgID3v2, TForm7::fTitle).empty());
    EXPECT_TRUE(w.Edit1.Text().empty());
    EXPECT_FALSE(w.ImageID3v2Tag.Picture());
    EXPECT_FALSE(w.ImageAPETag.Picture());
    EXPECT_TRUE(w.ImageAPEPlaceholder.Visible());
    EXPECT_TRUE(w.ImageAPEPlaceholder.Picture());
}

TEST(TagEditorText, CaseConversionOfLatinAndCyrillic) {
    struct Case {
        const char *in, *proper;
    } cases[] = {
        {"hello wORLD (live)", "Hello World (Live)"}, {"2pac", "2Pac"},   {"", ""}, {"привет мИР", "Привет Мир"},
        {"ёлка_и.ель[ремикс]", "Ёлка_И.Ель[Ремикс]"}, {"a;b,c", "A;B,C"},
    };
    for (const Case& c : cases) EXPECT_EQ(TForm7::ProperCase(c.in), c.proper) << c.in;
}

TEST_F(TagEditor, CaseMenusAndFileNameActOnTheShownPageOnly) {
    const std::string path = make(kFormats[0]);
    const std::string named = music() + "Кино - Группа крови - live.mp3";
    testenv::writeFile(named, testenv::readFile(path));
    TForm7& w = open(named, TForm7::pgID3v2);
    w.SetFieldText(TForm7::pgID3v2, TForm7::fTitle, "звезда по имени Солнце");
    w.SetFieldText(TForm7::pgID3v2, TForm7::fComment, "Mixed Case");
    w.SetFieldText(TForm7::pgID3v2, TForm7::fGenre, "Rock");
    w.UpperCaseMenu.Click();
    EXPECT_EQ(w.FieldText(TForm7::pgID3v2, TForm7::fTitle), "ЗВЕЗДА ПО ИМЕНИ СОЛНЦЕ");
    EXPECT_EQ(w.FieldText(TForm7::pgID3v2, TForm7::fComment), "MIXED CASE");
    EXPECT_EQ(w.FieldText(TForm7::pgID3v2, TForm7::fGenre), "Rock") << "the genre is left alone";
    EXPECT_EQ(w.FieldText(TForm7::pgAPE, TForm7::fTitle), "Old title") << "the other page is left alone";
    w.LowerCaseMenu.Click();
    EXPECT_EQ(w.FieldText(TForm7::pgID3v2, TForm7::fTitle), "звезда по имени солнце");
    w.ProperCaseMenu.Click();
    EXPECT_EQ(w.FieldText(TForm7::pgID3v2, TForm7::fTitle), "Звезда По Имени Солнце");

    w.AutoTagMenu.Click();
    EXPECT_EQ(w.FieldText(TForm7::pgID3v2, TForm7::fArtist), "Кино");
    EXPECT_EQ(w.FieldText(TForm7::pgID3v2, TForm7::fTitle), "Группа крови - live");

    struct Name {
        const char* path;
        bool found;
        const char *artist, *title;
    } names[] = {
        {"/m/Artist - Song - Live.mp3", true, "Artist", "Song - Live"},
        {"/m/NoDash.mp3", false, "", ""},
        {"/m/a-b.mp3", false, "", ""},
        {"/m/x.mp3 - y.mp3", true, "x.mp3", "y"},
        {"/m/A - B", true, "A", "B"},
    };
    for (const Name& n : names) {
        std::string artist, title;
        EXPECT_EQ(TForm7::ArtistTitleFromFileName(n.path, artist, title), n.found) << n.path;
        EXPECT_EQ(artist, n.artist);
        EXPECT_EQ(title, n.title);
    }
    // Nothing of this was saved.
    EXPECT_EQ(testenv::readFile(named), testenv::readFile(path));
}

TEST(TagEditorText, PictureSizeLine) {
    EXPECT_EQ(TForm7::FormatPictureSize(699), "699 B");
    EXPECT_EQ(TForm7::FormatPictureSize(700), "1 kB");
    EXPECT_EQ(TForm7::FormatPictureSize(5000), "5 kB");
    EXPECT_EQ(TForm7::FormatPictureSize(3u << 20), "3 MB");
}

TEST_F(TagEditor, PictureChangesTouchOnlyTheShownPicture) {
    ASSERT_TRUE(image::ImageLoader().Available());
    const std::string path = make(kFormats[0]);
    auto pictures = [&] {
        std::vector<std::string> out;
        for (const std::string& l : mutagen(path))
            if (l.starts_with("ID3 APIC") || l.starts_with("APE Cover")) out.push_back(l);
        return out;
    };
    TForm7& w = open(path, TForm7::pgID3v2);
    EXPECT_EQ(w.LabelSizeID3v2Tag.Caption().substr(0, 5), "PNG: ");
    EXPECT_TRUE(w.LabelSizeID3v2Tag.Caption().ends_with(", 40 x 30"));
    const std::string front = w.ShownPictureBytes(TForm7::pgID3v2);
    ASSERT_FALSE(front.empty());

    // Another picture from a file replaces the front cover; the back cover stays.
    const std::string jpeg = music() + "new.jpg";
    readback::Must("ffmpeg -nostdin -v error -y -f lavfi -i color=c=green:s=64x48 -frames:v 1 " + shellQuote(jpeg));
    dialogs().openAnswers.push_back({jpeg});
    w.BrowsePictureID3v2Menu.Click();
    EXPECT_EQ(w.Edit1.Text(), jpeg);
    const std::vector<std::string> was = pictures();
    w.SaveTAGS();
    EXPECT_EQ(w.ShownPictureBytes(TForm7::pgID3v2), testenv::readFile(jpeg));
    std::vector<std::string> now = pictures();
    // The shown picture is the tag's first, which mutagen's sorted frames make the back cover.
    ASSERT_EQ(now.size(), 3u);
    EXPECT_EQ(now[0], was[0]) << "the APE cover is another tag's";
    EXPECT_TRUE(now[1].starts_with("ID3 APIC:back picture type=4 mime=image/jpeg ")) << now[1];
    EXPECT_EQ(now[2], was[2]) << "the front cover stays";
    EXPECT_TRUE(w.Edit1.Text().empty());

    // A file that is no picture is refused and nothing becomes pending.
    const std::string bad = env.dir.file("music/bad.png", "not a picture");
    dialogs().openAnswers.push_back({bad});
    w.BrowsePictureID3v2Menu.Click();
    EXPECT_TRUE(w.Edit1.Text().empty());
    EXPECT_EQ(dialogs().calls.back().caption, "Ошибка!");

    // "Сохранить как..." writes the stored bytes with the extension of their kind.
    dialogs().saveAnswers.push_back(music() + "saved");
    w.SavePictureID3v2Menu.Click();
    EXPECT_EQ(testenv::readFile(music() + "saved.jpg"), testenv::readFile(jpeg));
    // The name the extension made is asked about before it is replaced.
    testenv::writeFile(music() + "saved.jpg", "older");
    for (int answer : {ui::IDNO, ui::IDYES}) {
        dialogs().saveAnswers.push_back(music() + "saved");
        dialogs().boxAnswers.push_back(answer);
        w.SavePictureID3v2Menu.Click();
        EXPECT_EQ(lastQuestion(), "Заменить файл: saved.jpg?");
        EXPECT_EQ(testenv::readFile(music() + "saved.jpg"), answer == ui::IDNO ? "older" : testenv::readFile(jpeg));
    }

    // The cover window crops the picture; its save writes that as the cover.
    w.EditPictureID3v2Menu.Click();
    ui::TForm4& cover = *run->program.Form4;
    ASSERT_TRUE(cover.Showing());
    EXPECT_EQ(cover.WidthImage.Text(), "64");
    cover.ButtonEdit.OnClick();
    cover.ButtonSave.OnClick();
    int width = 0, height = 0;
    ASSERT_TRUE(image::ImageLoader().GetImageSizeFromMemory(w.ShownPictureBytes(TForm7::pgID3v2), width, height));
    EXPECT_EQ(std::pair(width, height), std::pair(48, 48));
    EXPECT_EQ(pictures().size(), 3u);

    // Deleting removes the shown picture only; the front cover shows next.
    w.DeletePictureID3v2Menu.Click();
    EXPECT_FALSE(w.ImageID3v2Tag.Picture());
    w.SaveTAGS();
    now = pictures();
    ASSERT_EQ(now.size(), 2u);
    EXPECT_EQ(now[0], was[0]);
    EXPECT_EQ(now[1], was[2]);
    EXPECT_EQ(w.LabelSizeID3v2Tag.Caption().substr(0, 5), "PNG: ");
}

TEST_F(TagEditor, DeletingAPageTagAsksAndRemovesOnlyThatTag) {
    const std::string path = make(kFormats[0]);
    TForm7& w = open(path, TForm7::pgAPE);
    dialogs().boxAnswers.push_back(ui::IDNO);
    const std::string bytes = testenv::readFile(path);
    w.ButtonDeleteTags.OnClick();
    EXPECT_EQ(lastQuestion(), "Вы хотите удалить тег APE?");
    EXPECT_EQ(testenv::readFile(path), bytes);
    w.Close();

    // Yes: the lines of the page's tags go, every other line stays. The
    // Opus and MP4 removers keep the encoder's name, which describes the audio.
    struct Case {
        const Format& format;
        TForm7::TPage page;
        std::vector<std::string> tags;  // the line prefixes that go
        const char* kept = "-";         // and one that stays
    } cases[] = {
        {kFormats[0], TForm7::pgAPE, {"APE "}},
        {kFormats[0], TForm7::pgID3v2, {"ID3 ", "ID3v1 "}},
        {kFormats[2], TForm7::pgOther, {"TAGS ", "PICTURE "}},
        {kFormats[4], TForm7::pgOther, {"TAGS "}, "TAGS encoder "},
        {kFormats[5], TForm7::pgOther, {"TAGS "}, "TAGS \xC2\xA9too "},
        {kFormats[9], TForm7::pgOther, {"APE "}},
        {kTightMP3, TForm7::pgID3v2, {"ID3 "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format.file) + " page " + std::to_string(c.page));
        const std::string file = make(c.format);
        TForm7& editor = open(file, c.page);
        const std::string audio = audioOf(file);
        const std::vector<std::string> before = mutagen(file);
        dialogs().calls.clear();
        dialogs().boxAnswers.push_back(ui::IDYES);
        editor.ButtonDeleteTags.OnClick();
        EXPECT_EQ(dialogs().calls.size(), 1u) << "a warning: " << lastQuestion();
        auto ofPage = [&](const std::string& l) {
            return std::any_of(c.tags.begin(), c.tags.end(), [&](const std::string& t) { return l.starts_with(t); }) &&
                   !l.starts_with(c.kept);
        };
        const Diff d = diff(before, mutagen(file));
        EXPECT_EQ(d.gone.size(), size_t(std::count_if(before.begin(), before.end(), ofPage)))
            << testing::PrintToString(d.gone);
        for (const std::string& l : d.gone) EXPECT_TRUE(ofPage(l)) << "lost: " << l;
        EXPECT_TRUE(d.added.empty()) << testing::PrintToString(d.added);
        EXPECT_TRUE(editor.FieldText(c.page, TForm7::fTitle).empty());
        EXPECT_EQ(audioOf(file), audio);
        EXPECT_EQ(readback::Read(file).status, 0);
        editor.Close();
    }
}

// Done when: on the playing MP3, the title and the cover changed and saved:
// the sound goes on, the row shows the new title, and mutagen sees exactly
// those two changes.
TEST_F(TagEditor, SavingThePlayingFileKeepsItPlayingAndRetitlesTheRow) {
    const std::string path = make(kTightMP3);
    const std::string cover = music() + "cover.jpg";
    readback::Must("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=s=320x240 -frames:v 1 " + shellQuote(cover));
    const std::string audio = readback::AudioOf(path);
    const std::vector<std::string> before = mutagen(path);
    struct stat was {};
    ASSERT_EQ(::stat(path.c_str(), &was), 0);

    startWith({{"row", 1, path}});
    play(0);
    const audio::Handle channel = f->CurrentChannel;
    render(0.2);
    f->StringGrid1.SetRow(0);
    f->FileInfoPLMenu.Click();
    TForm7& w = *run->program.Form7;
    const uint64_t position = f->Engine().ChannelGetPosition(channel, audio::POS_BYTE);
    w.SetFieldText(TForm7::pgID3v2, TForm7::fTitle, kNewTitle);
    dialogs().openAnswers.push_back({cover});
    w.BrowsePictureID3v2Menu.Click();
    dialogs().calls.clear();
    w.SaveTAGS();
    EXPECT_TRUE(dialogs().calls.empty()) << lastQuestion();

    // The tag grew: the file was replaced by a new one under the player.
    struct stat is {};
    ASSERT_EQ(::stat(path.c_str(), &is), 0);
    EXPECT_NE(is.st_ino, was.st_ino) << "the save was expected to go through a new file";
    EXPECT_GT(is.st_size, was.st_size);

    // The same channel goes on from where it was, with no silent stretch.
    EXPECT_EQ(f->CurrentChannel, channel);
    EXPECT_EQ(f->PlayState, 1);
    EXPECT_EQ(f->Engine().ChannelGetPosition(channel, audio::POS_BYTE), position);
    const std::vector<float> more = render(0.3);
    const size_t block = size_t(kRate / 100) * 2;  // 10 ms of a 440 Hz tone: several peaks
    for (size_t at = 0; at + block <= more.size(); at += block) {
        float peak = 0;
        for (size_t i = at; i < at + block; ++i) peak = std::max(peak, std::abs(more[i]));
        ASSERT_GT(peak, 0.01f) << "silence at " << at / 2 / kRate << " s after the save";
    }
    EXPECT_EQ(f->StringGrid1.Cell(1, 0), "Artist - " + kNewTitle);
    readback::ExpectSaved(path, audio);

    // Exactly the title and the front cover differ; the cover is the file's bytes.
    const Diff d = diff(before, mutagen(path));
    ASSERT_EQ(d.gone.size(), 2u) << testing::PrintToString(d.gone);
    EXPECT_TRUE(d.gone[0].starts_with("ID3 APIC: picture type=3 mime=image/png")) << d.gone[0];
    EXPECT_TRUE(d.gone[1].starts_with("ID3 TIT2 ")) << d.gone[1];
    ASSERT_EQ(d.added.size(), 2u) << testing::PrintToString(d.added);
    const std::string jpeg = testenv::readFile(cover);
    const std::string sha = readback::Python(
        "import sys, hashlib\nprint(hashlib.sha256(open(sys.argv[1], 'rb').read()).hexdigest()[:24])", cover);
    EXPECT_EQ(d.added[0], "ID3 APIC: picture type=3 mime=image/jpeg desc='' " + std::to_string(jpeg.size()) +
                              " bytes sha " + common::trimmed(sha));
    EXPECT_TRUE(d.added[1].starts_with("ID3 TIT2 ") && d.added[1].find(kNewTitle) != std::string::npos) << d.added[1];
    EXPECT_EQ(w.ShownPictureBytes(TForm7::pgID3v2), jpeg);
}

TEST_F(TagEditor, ClipboardAndWebSearchGoThroughTheDesktop) {
    const std::string path = make(kFormats[0]);
    const std::string plain = music() + "My Song & Co.mp3";
    testenv::writeFile(plain, testenv::readFile(path));
    TForm7& w = open(plain, TForm7::pgID3v2);
    EXPECT_EQ(w.SearchAddress(TForm7::pgID3v2, false), "https://www.google.com/search?q=Artist%20-%20Old%20title");
    w.SetFieldText(TForm7::pgID3v2, TForm7::fArtist, "");
    w.SetFieldText(TForm7::pgID3v2, TForm7::fTitle, "");
    w.SearchImagesID3v2Menu.Click();
    ASSERT_EQ(run->desktop.opened.size(), 1u);
    EXPECT_EQ(run->desktop.opened[0], "https://yandex.ru/images/search?from=tabbar&text=My%20Song%20%26%20Co");

    // Copying hands over the stored bytes; pasting makes the clipboard's
    // picture the cover at once, as JPEG, in place of the shown one.
    w.SetFieldText(TForm7::pgID3v2, TForm7::fArtist, "Artist");
    w.SetFieldText(TForm7::pgID3v2, TForm7::fTitle, "Old title");
    w.CopyPictureID3v2Menu.Click();
    EXPECT_EQ(run->desktop.picture, w.ShownPictureBytes(TForm7::pgID3v2));
    run->desktop.picture = testenv::readFile(music() + "a.png");
    w.PopupMenuPictureID3v2.Popup(0, 0);
    EXPECT_TRUE(w.PastePictureID3v2Menu.Enabled());
    w.PastePictureID3v2Menu.Click();
    EXPECT_EQ(w.LabelSizeID3v2Tag.Caption().substr(0, 5), "JPG: ");
    EXPECT_TRUE(w.LabelSizeID3v2Tag.Caption().ends_with(", 40 x 30"));
    const std::string after = readback::Python(kListing, plain);
    EXPECT_NE(after.find("type=3 mime=image/png"), std::string::npos) << after;
    EXPECT_NE(after.find("type=4 mime=image/jpeg"), std::string::npos) << after;
}
