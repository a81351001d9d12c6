// The tag editor on real files from ffmpeg, tagged further by mutagen: an
// edit changes exactly what was edited as mutagen reads it back, with the
// audio unchanged; refused saves leave the file byte-identical; the text
// commands; the pictures; and saving the file that plays.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "common/text.h"
#include "image/imageloader.h"
#include "support/disk.h"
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
from mutagen.asf import ASF
f = ASF(sys.argv[1])
f['Title'] = 'Old title'; f['Author'] = 'Artist'; f['WM/AlbumTitle'] = 'Album'; f['WM/Year'] = '2001'
f['WM/TrackNumber'] = '3'; f['WM/Genre'] = 'Rock'; f['Description'] = 'Remark'; f['WM/Mood'] = 'calm'
f.save()
)";
constexpr const char* kFlacScript = R"(
from mutagen.flac import FLAC, Picture
f = FLAC(sys.argv[1])
for n, kind in (('a.png', 3), ('b.png', 4)):
    p = Picture(); p.type = kind; p.mime = 'image/png'; p.data = open(d + n, 'rb').read(); f.add_picture(p)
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

const Format kFormats[] = {
    {"id3.mp3", "-c:a libmp3lame -id3v2_version 3", TForm7::pgID3v2, "TIT2", kMP3Script},
    {"ape.mp3", "-c:a libmp3lame -id3v2_version 3", TForm7::pgAPE, "APE Title", kMP3Script},
    {"a.flac", "-c:a flac", TForm7::pgOther, "TAGS title", kFlacScript},
    {"a.ogg", "-c:a libvorbis", TForm7::pgOther, "TAGS title", ""},
    {"a.opus", "-c:a libopus", TForm7::pgOther, "TAGS title", ""},
    {"a.m4a", "-c:a aac", TForm7::pgOther, "TAGS \xC2\xA9nam", kMP4Script},
    {"a.wma", "-c:a wmav2 -map_metadata -1", TForm7::pgOther, "TAGS Title", kWMAScript},
    {"a.wav", "-c:a pcm_s16le", TForm7::pgOther, "WAVE TIT2", kWAVScript},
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
    // mutagen's view; a WAV file's ID3 chunk too, which the general dump leaves out.
    std::string mutagen(const std::string& path) {
        std::string out = readback::Read(path).out;
        if (path.ends_with(".wav"))
            out += readback::Python(
                "import sys\nfrom mutagen.wave import WAVE\nfor k, v in WAVE(sys.argv[1]).tags.items(): "
                "print('WAVE', k, repr(v)[:200])",
                path);
        return out;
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
        const std::string audio = audioOf(path), before = mutagen(path);
        TForm7& w = open(path, fmt.page);
        ASSERT_EQ(w.FieldText(fmt.page, TForm7::fTitle), "Old title");
        w.SetFieldText(fmt.page, TForm7::fTitle, kNewTitle);
        w.SaveTAGS();
        EXPECT_TRUE(dialogs().calls.empty()) << lastQuestion();
        EXPECT_EQ(audioOf(path), audio);
        EXPECT_EQ(readback::Read(path).status, 0);

        // Every line of another field is as it was, pictures included.
        const std::string after = mutagen(path);
        auto others = [&](const std::string& text) {
            std::vector<std::string> kept;
            const std::string key = common::toLower(fmt.key);
            for (const std::string& l : linesOf(text))
                if (common::toLower(l).find(key) == std::string::npos &&
                    !(fmt.page == TForm7::pgID3v2 && l.rfind("ID3v1 TIT2", 0) == 0))
                    kept.push_back(l);
            std::sort(kept.begin(), kept.end());
            return kept;
        };
        const std::vector<std::string> was = others(before), is = others(after);
        if (std::string(fmt.file).ends_with(".wav") || std::string(fmt.file).ends_with(".wma")) {
            // The facade writes every tag of the file from one set of fields:
            // the RIFF INFO fields join the ID3 chunk, and WMA gains the
            // numeric track beside the text one. Nothing may go.
            for (const std::string& l : was) EXPECT_NE(std::find(is.begin(), is.end(), l), is.end()) << l;
        } else {
            EXPECT_EQ(is, was);
        }
        EXPECT_NE(after.find(kNewTitle), std::string::npos) << after;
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
    struct Case {
        const Format& format;
        bool fullDisk;
    } cases[] = {{kFormats[0], false}, {kFormats[1], false}, {kFormats[2], false},
                 {kFormats[5], false}, {kFormats[0], true},  {kFormats[2], true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format.file) + (c.fullDisk ? " full disk" : " read-only"));
        const std::string path = make(c.format);
        TForm7& w = open(path, c.format.page);
        const std::string bytes = testenv::readFile(path);
        w.SetFieldText(c.format.page, TForm7::fTitle, kNewTitle);
        dialogs().calls.clear();
        {
            std::unique_ptr<testenv::ReadOnly> readOnly;
            std::unique_ptr<testenv::FullDisk> full;
            if (c.fullDisk) full = std::make_unique<testenv::FullDisk>();
            else readOnly = std::make_unique<testenv::ReadOnly>(path);
            w.SaveTAGS();
        }
        EXPECT_EQ(testenv::readFile(path), bytes);
        ASSERT_FALSE(dialogs().calls.empty());
        const auto& box = dialogs().calls.back();
        EXPECT_EQ(box.flags, unsigned(ui::MB_ICONWARNING));
        EXPECT_EQ(box.caption, "Внимание!");
        const std::string caption = w.PageControlTags.Pages()[size_t(c.format.page)]->Caption();
        EXPECT_TRUE(box.text.ends_with(" " + caption)) << box.text;
        EXPECT_FALSE(box.text.starts_with("Success")) << box.text;
        // The window shows the file as it still is.
        EXPECT_EQ(w.FieldText(c.format.page, TForm7::fTitle), "Old title");
        w.Close();
    }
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
        for (const std::string& l : linesOf(mutagen(path)))
            if (l.rfind("ID3 APIC", 0) == 0 || l.rfind("APE Cover", 0) == 0) out.push_back(l);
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
    w.SaveTAGS();
    EXPECT_EQ(w.ShownPictureBytes(TForm7::pgID3v2), testenv::readFile(jpeg));
    std::vector<std::string> now = pictures();
    // The shown picture is the tag's first, which mutagen's sorted frames make the back cover.
    ASSERT_EQ(now.size(), 3u);
    EXPECT_EQ(now[0].rfind("ID3 APIC:back ", 0), 0u) << now[0];
    EXPECT_NE(now[0].find("mime='image/jpeg', type=<PictureType.COVER_BACK: 4>"), std::string::npos) << now[0];
    EXPECT_EQ(now[1].rfind("ID3 APIC:front ", 0), 0u) << now[1];
    EXPECT_NE(now[1].find("image/png"), std::string::npos) << now[1];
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
    EXPECT_EQ(now[0].rfind("ID3 APIC:front ", 0), 0u) << now[0];
    EXPECT_NE(now[1].find("APE Cover"), std::string::npos) << "the APE cover is another tag's";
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

    const std::string audio = readback::AudioOf(path);
    dialogs().boxAnswers.push_back(ui::IDYES);
    w.ButtonDeleteTags.OnClick();
    const std::string after = mutagen(path);
    EXPECT_EQ(after.find("APE "), std::string::npos) << after;
    EXPECT_NE(after.find("ID3 TIT2"), std::string::npos) << after;
    EXPECT_NE(after.find("ID3 APIC"), std::string::npos) << after;
    EXPECT_TRUE(w.FieldText(TForm7::pgAPE, TForm7::fTitle).empty());
    readback::ExpectSaved(path, audio);
}

TEST_F(TagEditor, SavingThePlayingFileKeepsItPlayingAndRetitlesTheRow) {
    const std::string path = make(kFormats[0]);
    const std::string audio = readback::AudioOf(path);
    startWith({{"row", 1, path}});
    play(0);
    const audio::Handle channel = f->CurrentChannel;
    render(0.2);
    f->StringGrid1.SetRow(0);
    f->FileInfoPLMenu.Click();
    TForm7& w = *run->program.Form7;
    w.SetFieldText(TForm7::pgID3v2, TForm7::fTitle, kNewTitle);
    w.SaveTAGS();
    EXPECT_EQ(f->CurrentChannel, channel);
    EXPECT_EQ(f->PlayState, 1);
    std::vector<float> more = render(0.3);
    EXPECT_GT(*std::max_element(more.begin(), more.end()), 0.01f) << "the sound goes on";
    EXPECT_EQ(f->StringGrid1.Cell(1, 0), "Artist - " + kNewTitle);
    readback::ExpectSaved(path, audio);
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
    const std::string after = mutagen(plain);
    EXPECT_NE(after.find("mime='image/png', type=<PictureType.COVER_FRONT: 3>"), std::string::npos) << after;
    EXPECT_NE(after.find("mime='image/jpeg', type=<PictureType.COVER_BACK: 4>"), std::string::npos) << after;
}
