/*
 * Checks the cover art shown while a track plays, using the real start-up on the silent device.
 * Covers decode on a worker, so every check first calls WaitForCover. A decoded picture goes to
 * ImageTAG, scaled to the design's box, with a caption of its byte size and pixel size. The
 * placeholder in ImageSubstrate is shown whenever no cover is. Clicking the cover writes each
 * picture of a known format to the temporary folder and hands the files to the launcher.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "common/files.h"
#include "image/imageloader.h"
#include "platform/fake/fakelauncher.h"
#include "player/duration.h"
#include "tags/core/stream.h"
#include "tags/facade/tagslibrary.h"
#include "ui/testenv.h"

using ui::TForm1;

namespace {

// Samples come from the source tree, so the tests don't depend on the working directory.
std::string sample(const std::string& name) { return std::string(ORVELIN_SOURCE_DIR) + "/resources/samples/" + name; }
std::string testPicture(const std::string& name) {
    // An unreadable picture becomes an empty string, so a later comparison fails rather than the
    // helper throwing.
    return common::readFile(std::string(ORVELIN_SOURCE_DIR) + "/tests/image/pictures/" + name).value_or("");
}

// The real start-up on the silent device; the cover decodes on its worker and
// WaitForCover lets it show.
struct Cover : ::testing::Test, testenv::Player {
    // Covers are on by default here; a test passes its own options to turn them off.
    void start(const std::vector<std::string>& tracks, const std::string& options = "ShowCoverArts=1\r\n") {
        Player::start(tracks, options);
    }
    // Builds the caption the form is expected to show, for example FormatByteSize(10309) followed
    // by ", 300 x 300".
    std::string sizeLine(size_t bytes, int width, int height) {
        return player::FormatByteSize(int64_t(bytes)) + ", " + std::to_string(width) + " x " + std::to_string(height);
    }
};

}  // namespace

TEST_F(Cover, TheSamplesShowTheirCoverScaledToTheBoxAndTheOthersThePlaceholder) {
    struct Case {
        const char* file;
        bool cover;
        size_t bytes;
        int width, height;
    } cases[] = {
        {"01 Morning Arpeggio.mp3", true, 10309, 300, 300},  // a JPEG
        {"02 Glass Steps.flac", true, 19055, 200, 200},      // a palette PNG, grown to the box
        {"06 Last Light.wav", false, 0, 0, 0},
    };
    std::vector<std::string> tracks;
    for (const Case& c : cases) tracks.push_back(sample(c.file));
    start(tracks);
    // Taken before any track plays, so each row can check that the same placeholder bitmap is kept
    // and only its visibility changes.
    ui::TBitmapPtr placeholder = f->ImageSubstrate.Picture();
    ASSERT_TRUE(placeholder);
    for (int row = 0; row < int(std::size(cases)); ++row) {
        const Case& c = cases[row];
        play(row);
        ASSERT_EQ(f->ChannelActivity(), audio::ACTIVE_PLAYING) << c.file;
        f->WaitForCover();
        if (c.cover) {
            ASSERT_TRUE(f->ImageTAG.Picture()) << c.file;
            // The 225 x 216 box of the design: square pictures become 216 x 216.
            EXPECT_EQ(f->ImageTAG.Picture()->Width, 216) << c.file;
            EXPECT_EQ(f->ImageTAG.Picture()->Height, 216) << c.file;
            EXPECT_EQ(f->LabelImageTag.Caption(), sizeLine(c.bytes, c.width, c.height)) << c.file;
        } else {
            EXPECT_FALSE(f->ImageTAG.Picture()) << c.file;
            EXPECT_EQ(f->LabelImageTag.Caption(), "") << c.file;
        }
        // The placeholder must remain the same object whether or not a cover is shown.
        EXPECT_EQ(f->ImageSubstrate.Picture(), placeholder) << c.file;
        EXPECT_EQ(f->ImageSubstrate.Visible(), !c.cover) << c.file;  // shown only in place of a cover
    }
    // Stopping must clear the cover and show the placeholder again.
    f->StopButton.OnClick();
    EXPECT_FALSE(f->ImageTAG.Picture());
    EXPECT_TRUE(f->ImageSubstrate.Visible());
}

TEST_F(Cover, TheFirstFrontCoverThatDecodesIsShown) {
    // A back cover first, then a front "cover" that is no picture, then the real front cover.
    std::string file = env.dir.path + "covers.mp3";
    std::filesystem::copy_file(sample("01 Morning Arpeggio.mp3"), file);
    std::string png = testPicture("alpha.png"), jpg = testPicture("front.jpg");
    {
        tags::TTags t;
        ASSERT_EQ(t.LoadFromFile(file), 0);
        t.DeleteAllCoverArts();
        struct Picture {
            std::string bytes, mime;
            uint32_t type;
        } pictures[] = {{png, "image/png", 4}, {"not a picture", "image/jpeg", 3}, {jpg, "image/jpeg", 3}};
        for (const Picture& p : pictures) {
            tags::TMemoryStream stream(p.bytes);
            t.AddCoverArt("Cover", stream, p.mime)->CoverType = p.type;
        }
        ASSERT_EQ(t.SaveToFile(file, tags::ttAutomatic), 0);
    }
    start({file});
    play(0);
    f->WaitForCover();
    ASSERT_TRUE(f->ImageTAG.Picture());
    // The size and dimensions in the caption are those of the third picture, which proves the
    // fallback happened.
    EXPECT_EQ(f->LabelImageTag.Caption(), sizeLine(jpg.size(), 48, 32));
    // The picture is limited by the box's width: 225 / 48 = 4.6875, and 32 × 4.6875 = 150, which
    // stays under the box's height of 216.
    EXPECT_EQ(f->ImageTAG.Picture()->Width, 225);  // 48 x 32 grown to the box's width
    EXPECT_EQ(f->ImageTAG.Picture()->Height, 150);
}

TEST_F(Cover, NoCoverWithoutTheSettingTheLibraryOrAfterTheTrackEnded) {
    start({sample("01 Morning Arpeggio.mp3")}, "ShowCoverArts=0\r\n");
    play(0);
    f->WaitForCover();
    EXPECT_FALSE(f->ImageTAG.Picture());

    // Without the library the placeholder shows and playback goes on.
    f->Form2->ShowCoverArts.Checked.set(true);
    // The library name points to nothing, so this loader can't decode any picture.
    image::TImageLoader missing("libfreeimage-not-here.so.0");
    missing.InitImageLoader();
    f->CoverLoader = &missing;
    play(0);
    f->WaitForCover();
    EXPECT_EQ(f->ChannelActivity(), audio::ACTIVE_PLAYING);
    EXPECT_FALSE(f->ImageTAG.Picture());
    EXPECT_TRUE(f->ImageSubstrate.Picture());

    // A decode still under way when the track stops shows nothing afterwards.
    f->CoverLoader = &image::ImageLoader();
    play(0);
    f->WaitForCover();
    ASSERT_TRUE(f->ImageTAG.Picture());
    f->ListCoverArts();  // unlike a start, lets nothing of the worker's through yet
    f->StopButton.OnClick();
    f->WaitForCover();
    // Because the stop came first, the worker's result is dropped instead of shown.
    EXPECT_FALSE(f->ImageTAG.Picture());
    EXPECT_EQ(f->LabelImageTag.Caption(), "");
}

TEST_F(Cover, AClickOpensEachKnownPictureFromTheTemporaryFolderUnderTheRowsTitle) {
    std::string file = env.dir.path + "pictures.mp3";
    std::filesystem::copy_file(sample("01 Morning Arpeggio.mp3"), file);
    const std::string png = testPicture("alpha.png"), jpg = testPicture("front.jpg");
    // One extra byte gives different content with the same format, which forces the " (2)" name.
    const std::string jpg2 = jpg + "-";  // another picture of the same format
    {
        tags::TTags t;
        ASSERT_EQ(t.LoadFromFile(file), 0);
        t.DeleteAllCoverArts();
        for (const auto& [bytes, mime] : std::vector<std::pair<std::string, std::string>>{
                 {jpg, "image/jpeg"}, {"II*\0 a tiff", "image/tiff"}, {png, "image/png"}, {jpg2, "image/jpeg"}}) {
            tags::TMemoryStream stream(bytes);
            t.AddCoverArt("Cover", stream, mime);
        }
        ASSERT_EQ(t.SaveToFile(file, tags::ttAutomatic), 0);
    }
    start({file});
    play(0);
    platform::FakeLauncher launcher;
    f->LauncherService = &launcher;
    const std::string tmp = env.dir.path + "tmp/";
    ASSERT_TRUE(common::makeDirectories(tmp));
    // Redirects the temporary folder so the written files can be listed and read back.
    env.system.tempDir = tmp;

    struct Case {
        std::string title, name;
    } cases[] = {
        {"Morning", "Morning"},
        {"AC/DC", "AC_DC"},
        {"../../../escape", ".._.._.._escape"},
        {std::string("cut\0short", 9), "cut_short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f->StringGrid1.SetCell(1, 0, c.title);
        launcher.opened.clear();
        f->ImageTAG.OnClick();
        const std::string base = tmp + c.name;
        // The files open in tag order, skipping the TIFF.
        ASSERT_EQ(launcher.opened, (std::vector<std::string>{base + ".jpg", base + ".png", base + " (2).jpg"}));
        EXPECT_EQ(common::readFile(base + ".jpg"), jpg);
        EXPECT_EQ(common::readFile(base + ".png"), png);
        EXPECT_EQ(common::readFile(base + " (2).jpg"), jpg2);
    }
    // Three files for each of the four titles makes twelve; earlier files are left in place.
    EXPECT_EQ(common::listFiles(tmp).size(), 3 * std::size(cases));

    // Without a file to read nothing is opened.
    launcher.opened.clear();
    // Points at a file that doesn't exist, so there are no pictures to read.
    f->CurrentFile = env.dir.path + "gone.mp3";
    f->ImageTAG.OnClick();
    EXPECT_TRUE(launcher.opened.empty());
}
