#include <gtest/gtest.h>

#include <filesystem>

#include "app/inifile.h"
#include "player/playlistformats.h"
#include "support/tempdir.h"
#include "ui/testenv.h"

using testenv::Env;
using testenv::Session;

namespace {

// A started program with two playlists of existing tracks: "default" (two
// rows, current) and "Rock" (three rows).
struct Started : ::testing::Test {
    Env env;
    // Full paths of a.mp3 to e.mp3, each holding five bytes, which the size panel adds up.
    std::vector<std::string> tracks;
    std::unique_ptr<Session> run;
    ui::TForm1* f = nullptr;

    void SetUp() override {
        for (const char* n : {"a.mp3", "b.mp3", "c.mp3", "d.mp3", "e.mp3"})
            tracks.push_back(env.dir.file(std::string("music/") + n, "12345"));
        playlist("default", {tracks[0], tracks[1]});
        playlist("Rock", {tracks[2], tracks[3], tracks[4]});
        // The session starts only after the playlist files exist, because start-up reads them.
        run = std::make_unique<Session>(env);
        ASSERT_EQ(run->start(), ui::TProgram::TStartResult::Run);
        f = &run->form();
        ASSERT_EQ(f->ComboBox_Playlist.Text(), "default");
    }
    // After start-up, this changes only the file on disk and not the loaded grid.
    void playlist(const std::string& name, const std::vector<std::string>& locations) {
        env.dir.file("config/Orvelin Project/Orvelin/Playlist/" + name + ".m3u", testenv::m3u(locations));
    }
    std::string file(const std::string& name) { return common::readFile(env.playlistDir() + name).value_or("<none>"); }
    ui::ScriptedDialogs& dialogs() { return run->t.dialogs; }
    // Collects one column from top to bottom; the checks below read names from column 1, file
    // positions from 0 and paths from 3.
    std::vector<std::string> column(const ui::TStringGrid& g, int col) {
        std::vector<std::string> out;
        for (int r = 0; r < g.RowCount(); ++r) out.push_back(g.Cell(col, r));
        return out;
    }
};

TEST_F(Started, SwitchingLoadsTheChosenPlaylistWithItsStatistics) {
    // Rock is rewritten with a missing file second; loading skips it, so the rows keep their file
    // positions 0001, 0003 and 0004, and the size panel shows three files × 5 bytes = 15 B.
    playlist("Rock", {tracks[2], env.dir.path + "gone.mp3", tracks[3], tracks[4]});
    f->ComboBox_Playlist.SelectText("rock");
    f->ComboBox_Playlist.OnChange();
    EXPECT_EQ(column(f->StringGrid1, 1), (std::vector<std::string>{"c.mp3", "d.mp3", "e.mp3"}));
    EXPECT_EQ(column(f->StringGrid1, 0), (std::vector<std::string>{"0001", "0003", "0004"}));  // file positions
    EXPECT_EQ(f->StatusBarInfo.PanelText(0), "3");
    EXPECT_EQ(f->StatusBarInfo.PanelText(1), "15 B");
    // Three tracks of 61 s each, as the written EXTINF lines show, add up to 183 s, shown as
    // 00:00:03:03.
    EXPECT_EQ(f->StatusBarInfo.PanelText(2), "00:00:03:03");
    EXPECT_EQ(f->StatusBarInfo.PanelText(3), "");
    // StringGrid2, the search filter's copy, holds the same paths.
    EXPECT_EQ(column(f->StringGrid2, 3), column(f->StringGrid1, 3));
    EXPECT_TRUE(f->ComboBox_Playlist.Enabled());
    EXPECT_TRUE(f->TabPlayList.Enabled());
    // Switching neither saves the previous playlist nor touches the new one.
    EXPECT_EQ(file("Rock.m3u"), testenv::m3u({tracks[2], env.dir.path + "gone.mp3", tracks[3], tracks[4]}));
}

// The new playlist's file holds only the header, the combo lists the names in sorted order, and
// the rows, play history and statistics all start empty.
TEST_F(Started, AddPlaylistMakesAnEmptyOneUnderTheTypedName) {
    f->MemoPlayHistory = {"1"};
    dialogs().inputAnswers = {std::string("Jazz")};
    f->AddPLMenu.Click();
    ASSERT_EQ(dialogs().calls.size(), 1u);
    EXPECT_EQ(dialogs().calls[0].caption, "Добавить плейлист");
    EXPECT_EQ(dialogs().calls[0].text, "Введите название плейлиста");
    EXPECT_EQ(file("Jazz.m3u"), "\xEF\xBB\xBF#EXTM3U\r\n");
    EXPECT_EQ(f->ComboBox_Playlist.Items(), (std::vector<std::string>{"default", "Jazz", "Rock"}));
    EXPECT_EQ(f->ComboBox_Playlist.Text(), "Jazz");
    EXPECT_EQ(f->StringGrid1.RowCount(), 0);
    EXPECT_EQ(f->StringGrid2.RowCount(), 0);  // the search filter has nothing old to bring back
    EXPECT_TRUE(f->MemoPlayHistory.empty());
    EXPECT_EQ((std::vector<std::string>{f->StatusBarInfo.PanelText(0), f->StatusBarInfo.PanelText(1),
                                        f->StatusBarInfo.PanelText(2)}),
              (std::vector<std::string>{"0", "0 b", "00:00:00:00"}));
    EXPECT_EQ(file("default.m3u"), testenv::m3u({tracks[0], tracks[1]}));  // untouched
}

TEST_F(Started, AddPlaylistRefusesCancelTakenAndUnsafeNames) {
    // Five AddPlaylist calls take the five answers in turn: empty, a name that matches Rock apart
    // from case, two names with path separators, and a cancel; none of them adds a playlist or
    // writes outside the folder.
    for (const char* answer : {"", "ROCK", "../outside", "a/b"}) dialogs().inputAnswers.push_back(std::string(answer));
    dialogs().inputAnswers.push_back(std::nullopt);  // cancel
    for (int i = 0; i < 5; ++i) f->AddPlaylist();
    EXPECT_EQ(f->ComboBox_Playlist.Items(), (std::vector<std::string>{"default", "Rock"}));
    EXPECT_EQ(f->ComboBox_Playlist.Text(), "default");
    EXPECT_EQ(f->StringGrid1.RowCount(), 2);
    EXPECT_FALSE(common::fileExists(env.userDir() + "outside.m3u"));
    EXPECT_EQ(file("Rock.m3u"), testenv::m3u({tracks[2], tracks[3], tracks[4]}));
}

TEST_F(Started, NewPlaylistWithAGeneratedNameKeepsTheRows) {
    // Saves the current rows under the current name with "(1)" appended and switches to it; each
    // row gets a 61 s EXTINF line.
    f->MenuAddFolderPlayList();
    EXPECT_EQ(f->ComboBox_Playlist.Text(), "default(1)");
    EXPECT_EQ(f->StringGrid1.RowCount(), 2);
    EXPECT_EQ(file("default(1).m3u"), file("default.m3u").substr(0, 0) + "\xEF\xBB\xBF#EXTM3U\r\n#EXTINF:61,a.mp3\r\n" +
                                          tracks[0] + "\r\n#EXTINF:61,b.mp3\r\n" + tracks[1] + "\r\n");
}

// A No answer keeps the file; a Yes deletes it, and the remaining playlist becomes current and is
// stored in the settings as Playlist.
TEST_F(Started, DeleteAsksAndLeavesTheNextPlaylistCurrent) {
    f->ComboBox_Playlist.SelectText("Rock");
    f->ComboBox_Playlist.OnChange();
    dialogs().boxAnswers = {ui::IDNO};
    f->DelPLMenu.Click();
    ASSERT_EQ(dialogs().calls.size(), 1u);
    EXPECT_EQ(dialogs().calls[0].text, "Вы действительно хотите удалить плейлист: Rock?");
    EXPECT_EQ(dialogs().calls[0].caption, "Внимание!");
    EXPECT_EQ(dialogs().calls[0].flags, unsigned(ui::MB_YESNO | ui::MB_ICONQUESTION));
    EXPECT_NE(file("Rock.m3u"), "<none>");

    dialogs().boxAnswers = {ui::IDYES};
    f->DeletePlayList();
    EXPECT_EQ(file("Rock.m3u"), "<none>");
    EXPECT_EQ(f->ComboBox_Playlist.Items(), std::vector<std::string>{"default"});
    EXPECT_EQ(f->ComboBox_Playlist.Text(), "default");
    EXPECT_EQ(column(f->StringGrid1, 1), (std::vector<std::string>{"a.mp3", "b.mp3"}));
    EXPECT_EQ(app::TMemIniFile(env.settingsFile()).ReadString("Option", "Playlist", ""), "default");

    f->DeletePlayList();  // the last playlist stays, without a question
    // Still two calls: deleting the last playlist asks nothing.
    EXPECT_EQ(dialogs().calls.size(), 2u);
    EXPECT_NE(file("default.m3u"), "<none>");
}

TEST_F(Started, DeletingAPlaylistWhoseFileIsAlreadyGoneDoesNotBringItBack) {
    // Deleting the current playlist whose file is already gone switches to Rock and does not write
    // default back.
    std::filesystem::remove(env.playlistDir() + "default.m3u");
    f->DeletePlayList();
    EXPECT_EQ(f->ComboBox_Playlist.Text(), "Rock");
    EXPECT_EQ(file("default.m3u"), "<none>");
    EXPECT_EQ(f->StringGrid1.RowCount(), 3);
}

TEST_F(Started, OpenImportsAPlaylistFileIntoTheFolder) {
    // The imported M3U8 has no header and a missing second entry; it is copied under its base name
    // as Mix.m3u with only the existing track.
    std::string outside =
        env.dir.file("elsewhere/Mix.m3u8", "\xEF\xBB\xBF" + tracks[4] + "\n" + env.dir.path + "gone.mp3\n");
    f->StringGrid1.SetCell(1, 0, "Renamed");  // unsaved change of the current playlist
    dialogs().openAnswers = {{outside}};
    f->OpenPLMenu.Click();
    // The open dialog's recorded caption holds the file filter.
    EXPECT_EQ(dialogs().calls.at(0).caption, "Плейлист|*.m3u;*.m3u8;*.pls;*.xspf");
    EXPECT_NE(file("default.m3u").find("Renamed"), std::string::npos);  // saved before the import
    EXPECT_EQ(f->ComboBox_Playlist.Items(), (std::vector<std::string>{"default", "Mix", "Rock"}));
    EXPECT_EQ(f->ComboBox_Playlist.Text(), "Mix");
    EXPECT_EQ(column(f->StringGrid1, 3), std::vector<std::string>{tracks[4]});
    EXPECT_EQ(file("Mix.m3u"), "\xEF\xBB\xBF#EXTM3U\r\n#EXTINF:0,e.mp3\r\n" + tracks[4] + "\r\n");
    EXPECT_EQ(f->StatusBarInfo.PanelText(0), "1");
    EXPECT_EQ(f->StringGrid2.RowCount(), 1);

    dialogs().openAnswers.clear();  // cancel: nothing happens
    f->OpenPlayList();
    EXPECT_EQ(f->ComboBox_Playlist.Text(), "Mix");
}

// Export writes the playlist as XSPF or PLS by the name chosen, and "Open
// playlist" takes either back as a playlist of its own.
TEST_F(Started, ExportWritesPlsOrXspfAndOpenReadsThemBack) {
    // One save answer per Export click: cancel, a name without extension, a .pls path, and a path
    // in a folder that does not exist; the name without extension comes out as out.xspf.
    dialogs().saveAnswers = {std::nullopt, env.dir.path + "out", env.dir.path + "out.pls",
                             env.dir.path + "missing/out.pls"};
    f->ExportPLMenu.Click();  // cancelled
    EXPECT_TRUE(testenv::TempDir::entriesOf(env.dir.path + "missing").empty());
    f->ExportPLMenu.Click();
    EXPECT_EQ(dialogs().calls.back().kind, "SaveFile");
    EXPECT_EQ(dialogs().calls.back().text, "Экспортировать плейлист (PLS, XSPF)");
    f->ExportPLMenu.Click();
    // Both formats read back as the same rows of path, title and a 1:01 duration.
    std::vector<player::TNewRow> rows = {{tracks[0], "a.mp3", "1:01"}, {tracks[1], "b.mp3", "1:01"}};
    EXPECT_EQ(player::ReadPlsOrXspf(env.dir.path + "out.xspf"), rows);
    EXPECT_EQ(player::ReadPlsOrXspf(env.dir.path + "out.pls"), rows);
    size_t calls = dialogs().calls.size();
    f->ExportPLMenu.Click();  // no such folder: told
    // The failed export records two calls: the save dialog, then a message box naming the path.
    ASSERT_EQ(dialogs().calls.size(), calls + 2);
    EXPECT_EQ(dialogs().calls.back().kind, "MessageBox");
    EXPECT_NE(dialogs().calls.back().text.find(env.dir.path + "missing/out.pls"), std::string::npos);

    // Opening the PLS imports it as out.m3u, written in M3U form.
    dialogs().openAnswers = {{env.dir.path + "out.pls"}};
    f->OpenPLMenu.Click();
    EXPECT_EQ(f->ComboBox_Playlist.Text(), "out");
    EXPECT_EQ(column(f->StringGrid1, 3), (std::vector<std::string>{tracks[0], tracks[1]}));
    EXPECT_EQ(file("out.m3u"), "\xEF\xBB\xBF#EXTM3U\r\n#EXTINF:61,a.mp3\r\n" + tracks[0] + "\r\n#EXTINF:61,b.mp3\r\n" +
                                   tracks[1] + "\r\n");
}

TEST_F(Started, ThePlaylistMenuOpensAboveItsButton) {
    std::vector<std::string> names;
    for (auto* item : f->PopupMenuPL.Items()) names.push_back(item->IsSeparator() ? "-" : item->Name());
    EXPECT_EQ(names, (std::vector<std::string>{"AddPLMenu", "OpenPLMenu", "-", "UpdateListPLMenu", "-", "DelPLMenu",
                                               "SavePLMenu", "ExportPLMenu", "-", "ManagerPLMenu"}));
    // Clicking the button pops the menu up once, anchored to that button and placed above it.
    f->SpeedButtonControlPL.OnClick();
    EXPECT_EQ(f->PopupMenuPL.PopupCount, 1);
    EXPECT_EQ(f->PopupMenuPL.LastPlacement.Anchor, &f->SpeedButtonControlPL);
    EXPECT_TRUE(f->PopupMenuPL.LastPlacement.Above);

    // SavePLMenu writes the edited title into its EXTINF line; UpdateListPLMenu rereads the folder
    // and picks up Pop while default stays selected.
    f->StringGrid1.SetCell(1, 1, "Saved title");
    f->SavePLMenu.Click();
    EXPECT_NE(file("default.m3u").find("#EXTINF:61,Saved title\r\n"), std::string::npos);
    playlist("Pop", {});
    f->UpdateListPLMenu.Click();
    EXPECT_EQ(f->ComboBox_Playlist.Items(), (std::vector<std::string>{"default", "Pop", "Rock"}));
    EXPECT_EQ(f->ComboBox_Playlist.Text(), "default");  // the stored playlist
}

TEST_F(Started, ColumnsAreFittedAndTheDurationIsRightAligned) {
    // Text is measured at 10 per character, so four characters need 40; both narrow columns come
    // to 45, and column 1 takes the rest: 500 − 45 − 45 − 20 = 390.
    f->StringGrid1.MeasureText = [](const std::string& s) { return static_cast<int>(s.size()) * 10; };
    f->StringGrid1.Width.set(500);
    f->AlignColumns();
    const auto& w = f->StringGrid1.ColWidths();
    EXPECT_EQ(w[0], 45);  // "0001"
    EXPECT_EQ(w[2], 45);  // "1:01", under the default 40
    EXPECT_EQ(w[1], 500 - 45 - 45 - 20);
    EXPECT_EQ(f->StringGrid1.ColAlignments()[2], ui::TAlignment::taRightJustify);
}

}  // namespace
