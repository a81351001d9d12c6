// Adding media to the main window's playlist: the file dialog, folders, the
// command line's folder, drops, and the tag scan, on real small files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>

#include "player/duration.h"
#include "player/gridhost.h"
#include "player/m3u.h"
#include "support/process.h"
#include "support/uithread.h"
#include "support/wav.h"
#include "ui/testenv.h"

using testenv::Env;
using testenv::Rows;
using testenv::Session;

namespace {

// Starts a fresh program session before each test; f points at that session's main form and lives
// only as long as run.
struct Adding : ::testing::Test {
    Env env;
    std::unique_ptr<Session> run;
    ui::TForm1* f = nullptr;

    void SetUp() override {
        run = std::make_unique<Session>(env);
        // The tests need a window that is running, not a start that ended early or was refused.
        ASSERT_EQ(run->start(), ui::TProgram::TStartResult::Run);
        f = &run->form();
    }
    ui::ScriptedDialogs& dialogs() { return run->t.dialogs; }
    // Lets the workers finish and the UI thread apply what they found.
    void settle() {
        // Pumps the dispatcher until the form is no longer adding. The extra processMessages
        // applies what the workers posted just before they stopped.
        ASSERT_TRUE(testenv::pumpUntil(run->t.dispatcher, [&] { return !f->Adding(); }));
        run->t.dispatcher.processMessages();
    }
    std::string wav(const std::string& name, double seconds) {
        // Silent WAV of the given length under music/, so the scan measures a known duration.
        return env.dir.file("music/" + name, testenv::silentWav(seconds));
    }
    std::vector<std::string> column(int col) const {
        std::vector<std::string> out;
        for (int r = 0; r < f->StringGrid1.RowCount(); ++r) out.push_back(f->StringGrid1.Cell(col, r));
        return out;
    }
    // A playlist file as rows, the way the reader gives them back.
    Rows saved(const std::string& name = "default") {
        // Reads a saved playlist into a grid of its own with the player's reader, so that it can
        // be compared with the live grid row for row.
        testenv::GridHost host{run->t.app};
        player::M3UToStringGridAdvanced(env.playlistDir() + name + ".m3u", host.Grid);
        return testenv::rowsOf(host.Grid);
    }
    void playlist(const std::string& text) {
        // Writes default.m3u, then fires the chooser's change handler so that the form reloads it.
        ASSERT_TRUE(common::writeFileAtomic(env.playlistDir() + "default.m3u", text));
        f->ComboBox_PlaylistChange();
    }
    bool panelOn() const { return f->ComboBox_Playlist.Enabled() && f->TabPlayList.Enabled(); }
};

TEST_F(Adding, AFolderIsSearchedDepthFirstScannedAndSaved) {
    std::string root = env.dir.path + "music/";
    // Created out of order on purpose. The expected rows put A before b, a folder's files before
    // its subfolders, and sub/1 before sub/2.
    wav("b.wav", 61.5);
    wav("A.wav", 2);
    wav("sub/2.wav", 1);
    wav("sub/1.wav", 1);
    wav("sub/deeper/x.wav", 3);
    wav("zz/last.wav", 4);
    // Neither of these is media, so neither appears among the rows.
    env.dir.file("music/cover.jpg", "jpeg");
    env.dir.file("music/notes.txt", "text");
    // The first call gets no folder, which acts as Cancel; the second gets the music folder.
    dialogs().folderAnswers = {std::nullopt, root};
    f->AddFolderMenuClick();  // cancelled
    EXPECT_FALSE(f->Adding());
    EXPECT_EQ(f->StringGrid1.RowCount(), 0);

    f->AddFolderMenuClick();
    EXPECT_TRUE(f->Adding());
    EXPECT_FALSE(panelOn());  // no second add, switch or edit meanwhile
    settle();
    ASSERT_EQ(dialogs().calls.size(), 2u);
    EXPECT_EQ(dialogs().calls[1].kind, "SelectFolder");
    EXPECT_EQ(dialogs().calls[1].text, "Выберите папку с файлами:");
    // b.wav lasts 61.5 s and shows as 1:01, because the seconds are truncated.
    Rows rows = {{"0001", "A", "0:02", root + "A.wav"},
                 {"0002", "b", "1:01", root + "b.wav"},
                 {"0003", "1", "0:01", root + "sub/1.wav"},
                 {"0004", "2", "0:01", root + "sub/2.wav"},
                 {"0005", "x", "0:03", root + "sub/deeper/x.wav"},
                 {"0006", "last", "0:04", root + "zz/last.wav"}};
    EXPECT_EQ(testenv::rowsOf(f->StringGrid1), rows);
    EXPECT_EQ(testenv::rowsOf(f->StringGrid2), rows);  // the backup copy
    EXPECT_EQ(f->StatusBarInfo.PanelText(0), "6");
    // 61.5 + 2 + 1 + 1 + 3 + 4 = 72.5 s in total, shown truncated as 1:12.
    EXPECT_EQ(f->StatusBarInfo.PanelText(2), "00:00:01:12");
    EXPECT_EQ(f->StatusBarInfo.PanelText(3), "");
    EXPECT_TRUE(panelOn());
    EXPECT_EQ(saved(), rows);
}

TEST_F(Adding, TwoHundredFiftyFilesGiveExactly250NewRows) {
    std::string old = wav("old.wav", 1);
    playlist(testenv::m3u({old}));
    for (int i = 0; i < 250; ++i) wav("many/" + std::to_string(1000 + i) + ".wav", 0.05);
    f->addfolderLoad(env.dir.path + "music/many");
    settle();
    // The old row plus 250 new ones. The last row is the 250th file (1249), numbered 0251.
    ASSERT_EQ(f->StringGrid1.RowCount(), 251);
    EXPECT_EQ(f->StringGrid1.Cell(3, 0), old);
    EXPECT_EQ(f->StringGrid1.Cell(1, 250), "1249");
    EXPECT_EQ(f->StringGrid1.Cell(0, 250), "0251");
    EXPECT_EQ(saved().size(), 251u);
    // All 251 rows were measured, the one loaded from the playlist included.
    EXPECT_EQ(f->LastScanDecoded(), 251);
}

TEST_F(Adding, FilesFromTheDialogAreScannedAfterTheHandler) {
    std::string a = wav("a.wav", 3), b = wav("b side.wav", 62);
    // With no playlist chosen, one is made. "default" already exists, so the new one is named
    // "default(1)".
    f->ComboBox_Playlist.Clear();  // no playlist chosen: one is made for the files
    dialogs().openAnswers = {{a, b}};
    f->AddFileMenu1.Click();
    ASSERT_EQ(dialogs().calls.size(), 1u);
    EXPECT_EQ(dialogs().calls[0].text, "Открыть файлы");
    EXPECT_TRUE(dialogs().calls[0].caption.starts_with("Все форматы|*.mp3;*.mp2;*.mp1;*.wav;"));
    EXPECT_EQ(f->ComboBox_Playlist.Text(), "default(1)");
    // The rows are there at once; the scan waits until the handler returned.
    EXPECT_EQ(testenv::rowsOf(f->StringGrid1), (Rows{{"", "a", "0:00", a}, {"", "b side", "0:00", b}}));
    EXPECT_TRUE(panelOn());
    settle();
    EXPECT_EQ(column(0), (std::vector<std::string>{"0001", "0002"}));
    EXPECT_EQ(column(2), (std::vector<std::string>{"0:03", "1:02"}));
    EXPECT_EQ(saved("default(1)").size(), 2u);

    // No dialog answer is left, so this call acts as Cancel.
    f->AddFileMenuClick();  // cancelled: nothing changes
    settle();
    EXPECT_EQ(f->StringGrid1.RowCount(), 2);
}

// The dialog's files in their order: a PLS file's entries (relative to its
// folder, a stream among them), a sheet's tracks in place of the image chosen
// with it, an XSPF file's entries with their titles and lengths.
TEST_F(Adding, TheDialogTakesSheetsAndPlsAndXspfPlaylists) {
    std::string root = env.dir.path + "music/";
    std::string x = wav("x.wav", 2), y = wav("y.wav", 3), album = wav("album.wav", 4);
    std::string cue = env.dir.file("music/album.cue",
                                   "PERFORMER P\nFILE album.wav WAVE\nTRACK 01 AUDIO\nTITLE A\n"
                                   "INDEX 01 00:00:00\nTRACK 02 AUDIO\nTITLE B\nINDEX 01 00:01:00\n");
    std::string pls = env.dir.file("lists/radio.pls",
                                   "[playlist]\nFile1=../music/x.wav\nFile2=http://radio.example/live\n"
                                   "Title2=Radio\nLength2=-1\nNumberOfEntries=2\n");
    std::string xspf = env.dir.file("lists/more.xspf", "<playlist><trackList><track><location>file://" + y +
                                                           "</location><title>Y Title</title><duration>5000</duration>"
                                                           "</track></trackList></playlist>");
    // The PLS comes first, then the image with its sheet, then the XSPF. The rows keep that order,
    // and the sheet's tracks replace the image.
    dialogs().openAnswers = {{pls, album, cue, xspf}};
    f->AddFileMenu1.Click();
    // The PLS entry is resolved from lists/ to music/ and titled by its file name. Its stream
    // keeps Title2, and its length of -1 shows as 0:00. Track A spans 0 to 1 s, while B is
    // open-ended until the scan. The XSPF gives a title and 5000 ms.
    EXPECT_EQ(testenv::rowsOf(f->StringGrid1), (Rows{{"", "x.wav", "0:00", x},
                                                     {"", "Radio", "0:00", "http://radio.example/live"},
                                                     {"", "P - A", "0:01", album + "#t=0,1"},
                                                     {"", "P - B", "0:00", album + "#t=1"},
                                                     {"", "Y Title", "0:05", y}}));
    settle();
    // After the scan, the files get their own titles and lengths: B becomes 4 − 1 = 3 s, and y's 3
    // s replaces the XSPF's 5.
    EXPECT_EQ(testenv::rowsOf(f->StringGrid1), (Rows{{"0001", "x", "0:02", x},
                                                     {"0002", "Radio", "0:00", "http://radio.example/live"},
                                                     {"0003", "P - A", "0:01", album + "#t=0,1"},
                                                     {"0004", "P - B", "0:03", album + "#t=1"},
                                                     {"0005", "y", "0:03", y}}));
    EXPECT_EQ(saved().size(), 5u);
    // The image counts its size once, however many of its tracks are listed.
    EXPECT_EQ(f->StatusBarInfo.PanelText(1),
              player::FormatByteSize(common::fileSize(x) + common::fileSize(y) + common::fileSize(album)));
}

TEST_F(Adding, ADroppedXspfIsImportedAsAPlaylistOfItsOwn) {
    std::string y = wav("y.wav", 3);
    std::string xspf = env.dir.file("lists/More.xspf",
                                    "<playlist><trackList><track><location>../music/y.wav</location>"
                                    "<title>Y</title></track></trackList></playlist>");
    // Dropped alone, the XSPF becomes a playlist named after its file. Its relative location is
    // resolved from lists/.
    f->OnDropFiles({xspf});
    settle();
    EXPECT_EQ(f->ComboBox_Playlist.Text(), "More");
    Rows rows = {{"0001", "y", "0:03", y}};
    EXPECT_EQ(testenv::rowsOf(f->StringGrid1), rows);
    EXPECT_EQ(saved("More"), rows);
}

TEST_F(Adding, ADropTakesFoldersAndMediaInOrderAndOnlyTheFirstPlaylist) {
    std::string root = env.dir.path + "music/";
    std::string one = wav("one.wav", 1), two = wav("dir/two.wav", 2), three = wav("dir/sub/three.wav", 3);
    std::string other = wav("other.wav", 4), four = wav("four.wav", 5);
    std::string first = env.dir.file("lists/First.m3u", testenv::m3u({other}));
    std::string second = env.dir.file("lists/Second.m3u8", testenv::m3u({four}));
    std::string text = env.dir.file("music/readme.txt", "hello");
    // A mixed drop: a file, a folder (searched depth first), a text file (skipped), a playlist, a
    // file after it and a second playlist.
    f->OnDropFiles({one, root + "dir", text, first, four, second});
    settle();
    // The first three went to "default", which was saved before the import.
    EXPECT_EQ(saved(),
              (Rows{{"0001", "one", "0:00", one}, {"0002", "two", "0:00", two}, {"0003", "three", "0:00", three}}));
    // The first playlist is imported and chosen, and the media after it join it. The second
    // playlist is ignored and no playlist is made from it.
    EXPECT_EQ(f->ComboBox_Playlist.Items(), (std::vector<std::string>{"default", "First"}));
    EXPECT_EQ(f->ComboBox_Playlist.Text(), "First");
    Rows rows = {{"0001", "other", "0:04", other}, {"0002", "four", "0:05", four}};
    EXPECT_EQ(testenv::rowsOf(f->StringGrid1), rows);
    EXPECT_EQ(saved("First"), rows);
    EXPECT_FALSE(common::fileExists(env.playlistDir() + "Second.m3u"));
    EXPECT_FALSE(common::fileExists(env.playlistDir() + "Second.m3u8"));
}

// Files from the real encoder, one ffmpeg run: (file, its output options).
bool encode(const std::vector<std::pair<std::string, std::string>>& outputs) {
    std::vector<std::pair<std::string, std::string>> quoted;
    // Each output gets "-map 0" so that it takes the single sine input; all files come from one
    // ffmpeg run of a 1.5 s tone.
    for (const auto& [file, options] : outputs) quoted.emplace_back(testenv::shellQuote(file), "-map 0 " + options);
    return testenv::ffmpegMany("-f lavfi -i sine=d=1.5", quoted);
}

TEST_F(Adding, TitlesComeFromTheTagsOfRealFiles) {
    std::string m = env.dir.path + "music/";
    common::makeDirectories(m);
    ASSERT_TRUE(encode({{m + "1 tagless.mp3", "-map_metadata -1 -id3v2_version 0"},
                        {m + "2 title.mp3", "-metadata title='Only Title'"},
                        {m + "3 artist.flac", "-metadata artist='Only Artist'"},
                        {m + "4 both.mp3", "-metadata artist=Band -metadata title=Song -id3v2_version 3"},
                        {m + "5 both.flac", "-metadata ARTIST=Band -metadata TITLE='Other Song'"}}));
    f->addfolderLoad(m);
    settle();
    // A file with no tags is titled by its file name. A title alone is shown by itself. An artist
    // alone keeps the " - " separator. Both give "artist - title".
    EXPECT_EQ(column(1), (std::vector<std::string>{"1 tagless", "Only Title", "Only Artist - ", "Band - Song",
                                                   "Band - Other Song"}));
    EXPECT_EQ(column(2), std::vector<std::string>(5, "0:01"));
}

TEST_F(Adding, ADroppedLinkIsTitledByItsNameUntilTheScan) {
    std::string mp3 = env.dir.path + "music/Real Name.mp3";
    common::makeDirectories(env.dir.path + "music");
    ASSERT_TRUE(encode({{mp3, "-metadata artist=Band -metadata title=Linked"}}));
    std::string link = env.dir.path + "My Favourite.mp3", entry = env.dir.path + "Shortcut.desktop";
    // A symlink is titled by the link's own name but points its row at the target. The .desktop
    // entry's URL leads to the same file.
    ASSERT_EQ(::symlink(mp3.c_str(), link.c_str()), 0);
    env.dir.file("Shortcut.desktop", "[Desktop Entry]\nType=Link\nURL=file://" + mp3 + "\n");
    std::string dangling = env.dir.path + "Gone.mp3";
    // A dangling link gives no row.
    ASSERT_EQ(::symlink((env.dir.path + "nothing.mp3").c_str(), dangling.c_str()), 0);
    f->OnDropFiles({link, entry, dangling});
    EXPECT_EQ(testenv::rowsOf(f->StringGrid1),
              (Rows{{"", "My Favourite", "0:00", mp3}, {"", "Shortcut", "0:00", mp3}}));
    settle();
    EXPECT_EQ(testenv::rowsOf(f->StringGrid1),
              (Rows{{"0001", "Band - Linked", "0:01", mp3}, {"0002", "Band - Linked", "0:01", mp3}}));
}

TEST_F(Adding, RereadingKeepsStreamsAndMeasuresEveryFileAgain) {
    std::string a = wav("a.wav", 7), b = wav("b.wav", 8);
    // The playlist's old titles and lengths (61 and 5 s) are wrong on purpose; the reread must
    // replace them. The stream entry has a length of -1.
    playlist("#EXTM3U\n#EXTINF:61,Old A\n" + a +
             "\n#EXTINF:-1,Radio One\nhttp://radio.example/live\n"
             "#EXTINF:5,Old B\n" +
             b + "\n");
    f->MenuItemUpdateTags.Click();
    settle();
    Rows rows = {
        {"0001", "a", "0:07", a}, {"0002", "Radio One", "0:00", "http://radio.example/live"}, {"0003", "b", "0:08", b}};
    EXPECT_EQ(testenv::rowsOf(f->StringGrid1), rows);
    EXPECT_EQ(saved(), rows);  // saved once the titles were back: the stream's row too
    EXPECT_EQ(f->LastScanDecoded(), 2);
    f->MenuItemUpdateTagsClick();
    settle();
    // A reread decodes every file again, even though no file changed.
    EXPECT_EQ(f->LastScanDecoded(), 2);  // every file again, though none changed
}

TEST_F(Adding, MoreFilesAddedMeasureOnlyTheNewAndTheChanged) {
    for (int i = 0; i < 30; ++i) wav("first/" + std::to_string(10 + i) + ".wav", 1);
    f->addfolderLoad(env.dir.path + "music/first");
    settle();
    EXPECT_EQ(f->LastScanDecoded(), 30);
    // Rewritten with a new length; the next add must notice this and measure the file again.
    wav("first/12.wav", 9);  // changed on disk
    for (int i = 0; i < 3; ++i) wav("more/" + std::to_string(i) + ".wav", 2);
    f->addfolderLoad(env.dir.path + "music/more");
    settle();
    EXPECT_EQ(f->StringGrid1.RowCount(), 33);
    // Three new files plus the changed one. Row 2 is 12.wav, now 0:09.
    EXPECT_EQ(f->LastScanDecoded(), 4);
    EXPECT_EQ(f->StringGrid1.Cell(2, 2), "0:09");
    EXPECT_EQ(f->StringGrid1.Cell(2, 32), "0:02");
}

TEST_F(Adding, ClosingDuringALongAddKeepsThePlaylist) {
    std::string old = wav("old.wav", 1);
    playlist(testenv::m3u({old}));
    // 1000 empty .mp3 files make the add last long enough to close the window in the middle of it.
    for (int i = 0; i < 1000; ++i) env.dir.file("music/big/" + std::to_string(10000 + i) + ".mp3");
    f->addfolderLoad(env.dir.path + "music/big");
    // A drop meanwhile waits for its turn; closing ends both.
    f->OnDropFiles({old});
    // Waits until at least one new row has been added before closing.
    ASSERT_TRUE(testenv::pumpUntil(run->t.dispatcher, [&] { return f->StringGrid1.RowCount() > 1; }));
    f->Close();
    EXPECT_FALSE(f->Adding());
    run->t.dispatcher.processMessages();  // what the workers had posted does nothing now
    Rows rows = saved();
    ASSERT_GT(rows.size(), 1u);
    EXPECT_EQ(rows[0][3], old);
    EXPECT_EQ(rows[1][3], env.dir.path + "music/big/10000.mp3");
    // The saved playlist and the grid have the same number of rows, so nothing half-added was kept
    // or dropped.
    EXPECT_EQ(int(rows.size()), f->StringGrid1.RowCount());  // no unfilled rows, none lost
}

TEST_F(Adding, StoppedBeforeItsResultsArriveItLeavesNoHalfRows) {
    std::string old = wav("old.wav", 1);
    playlist(testenv::m3u({old}));
    for (int i = 0; i < 300; ++i) wav("big/" + std::to_string(1000 + i) + ".wav", 0.01);
    f->addfolderLoad(env.dir.path + "music/big");
    // Stopped at once. Whatever the worker had already found is discarded, and only the old row
    // stays.
    f->StopAdding();
    run->t.dispatcher.processMessages();  // batches the worker had posted: too late now
    EXPECT_FALSE(f->Adding());
    EXPECT_TRUE(panelOn());
    EXPECT_EQ(column(3), std::vector<std::string>{old});
    // The next add starts afresh.
    f->addfolderLoad(env.dir.path + "music/big");
    settle();
    // The old row plus all 300 files, so the stop left nothing behind that blocks a new add.
    EXPECT_EQ(f->StringGrid1.RowCount(), 301);
    EXPECT_EQ(saved().size(), 301u);
}

TEST_F(Adding, MenusAndHotKeys) {
    auto captions = [](const std::vector<ui::TMenuItem*>& items) {
        std::vector<std::string> out;
        for (auto* i : items) out.push_back(i->Caption());
        return out;
    };
    const std::vector<std::string> three = {"Добавить файлы", "Добавить папку", "Добавить URL"};
    EXPECT_EQ(captions(f->PopupMenuAdd.Items()), three);
    EXPECT_EQ(captions(f->AddMenu.Items()), three);
    EXPECT_EQ(f->StringGrid1.PopupMenu, &f->PopupMenuPlayList);
    EXPECT_EQ(f->PopupMenuPlayList.Items().at(1), &f->AddMenu);
    EXPECT_EQ(captions(f->PopupMenuOther.Items()), std::vector<std::string>{"Перечитать теги (медиа данные)"});
    f->SpeedButtonAddToPL.OnClick();
    // The add popup opens anchored to the button and above it.
    EXPECT_EQ(f->PopupMenuAdd.LastPlacement.Anchor, &f->SpeedButtonAddToPL);
    EXPECT_TRUE(f->PopupMenuAdd.LastPlacement.Above);
    EXPECT_TRUE(f->AddURLMenu1.Enabled());  // the URL window is there
    int urls = 0;
    // Counts calls instead of opening the URL window.
    f->OnAddURL = [&] { ++urls; };
    f->PopupMenuPlayList.Popup(10, 10);
    f->AddURLMenu.Click();
    EXPECT_EQ(urls, 1);

    // Shift+L and Ctrl+L reach the commands with their menus closed.
    EXPECT_TRUE(f->DispatchShortCut('L', ui::ssShift));
    EXPECT_TRUE(f->DispatchShortCut('L', ui::ssCtrl));
    EXPECT_FALSE(f->DispatchShortCut('L', 0));
    ASSERT_EQ(dialogs().calls.size(), 2u);
    EXPECT_EQ(dialogs().calls[0].kind, "OpenFiles");
    EXPECT_EQ(dialogs().calls[1].kind, "SelectFolder");
}

}  // namespace
