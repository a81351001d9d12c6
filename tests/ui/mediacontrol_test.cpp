#include "ui/mediacontrol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/files.h"
#include "common/fileurl.h"
#include "support/engine.h"
#include "support/logcapture.h"
#include "support/uithread.h"
#include "support/wav.h"
#include "ui/testenv.h"

namespace {

using ui::TMediaControl;

// The real start-up on the offline device, seen through the media controls.
struct MediaControl : ::testing::Test, testenv::Player {
    // Built by begin() after start(), because it takes the form that start() creates.
    std::unique_ptr<TMediaControl> media;
    // Each entry is the name list of one announcement; settle() flattens it and then clears it.
    std::vector<std::vector<std::string>> announced;
    // Positions in microseconds passed to OnSeeked, one entry for each seek that fired it.
    std::vector<int64_t> seeked;
    // Every launcher state in the order it was reported; the tests read back() for the latest one.
    std::vector<ui::TLauncherProgress> launcher;

    // Writes a 44100 Hz stereo 16-bit sine under music/, with frames = seconds × 44100, so 3 s
    // gives 132300 frames; names may hold spaces, which then show in titles and URLs.
    std::string wav(const std::string& name, double seconds) {
        std::string path = env.dir.path + "music/" + name + ".wav";
        common::makeDirectories(env.dir.path + "music/");
        testenv::writeWav(path, 44100, 2, 16, static_cast<int64_t>(seconds * 44100),
                          [](int64_t i, int) { return 0.3 * std::sin(i * 0.06); });
        return path;
    }

    // RandomTrack off and AutoNext on, so Next and a seek past the end both land on the following
    // row.
    void begin(const std::vector<std::string>& tracks, const std::string& options = "RandomTrack=0\r\nAutoNext=1\r\n") {
        start(tracks, options);
        // The second argument is the folder that covers are written to; the cover test checks that
        // the art file lies under it.
        media = std::make_unique<TMediaControl>(*f, env.dir.path + "cache/orvelin");
        media->OnPropertiesChanged = [this](const std::vector<std::string>& names) { announced.push_back(names); };
        media->OnSeeked = [this](int64_t us) { seeked.push_back(us); };
        media->OnLauncherChanged = [this](const ui::TLauncherProgress& p) { launcher.push_back(p); };
    }
    // What was announced since the last call, once the UI thread got to it.
    std::vector<std::string> settle() {
        run->t.dispatcher.processMessages();
        std::vector<std::string> all;
        for (const auto& names : announced) all.insert(all.end(), names.begin(), names.end());
        announced.clear();
        return all;
    }
    static bool has(const std::vector<std::string>& names, const std::string& name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    }
};

// Each command is checked against the reported state and against the property names it announced;
// the final settle() shows that a step with no change announces nothing.
TEST_F(MediaControl, CommandsDriveTheWindowAndEveryChangeIsAnnounced) {
    const std::string a = wav("a b", 3), b = wav("c", 2);
    begin({a, b});
    EXPECT_EQ(media->PlaybackStatus(), "Stopped");
    // With nothing playing, the metadata carries the sentinel track id.
    EXPECT_EQ(media->Metadata().TrackId, TMediaControl::kNoTrack);

    media->Play();
    auto changed = settle();
    EXPECT_TRUE(has(changed, "Metadata") && has(changed, "PlaybackStatus"));
    EXPECT_EQ(media->PlaybackStatus(), "Playing");
    const ui::TMediaMetadata first = media->Metadata();
    EXPECT_EQ(first.Title, "a b.wav");  // no tags: the file's name, as the window shows it
    EXPECT_EQ(first.Url, common::FileUrl(a));
    // 3 s of audio reported in microseconds, within 10 ms.
    EXPECT_NEAR(static_cast<double>(first.LengthUs), 3e6, 1e4);
    EXPECT_NE(first.TrackId, TMediaControl::kNoTrack);
    // A WAV has no picture, so there is no cover URL.
    EXPECT_TRUE(first.ArtUrl.empty());

    media->Pause();
    EXPECT_TRUE(has(settle(), "PlaybackStatus"));
    EXPECT_EQ(media->PlaybackStatus(), "Paused");
    media->PlayPause();
    settle();
    EXPECT_EQ(media->PlaybackStatus(), "Playing");
    EXPECT_EQ(media->Metadata().TrackId, first.TrackId) << "resuming is no new track";

    media->Next();
    EXPECT_TRUE(has(settle(), "Metadata"));
    EXPECT_EQ(f->CurrentFile, b);
    EXPECT_EQ(media->Metadata().Title, "c.wav");
    EXPECT_NE(media->Metadata().TrackId, first.TrackId);

    // The window's own button, not the adapter: the change is announced all the same.
    f->PrevButton.OnClick();
    // A change made on the form without the adapter is announced too, so announcements follow the
    // form's state and not only the adapter's own commands.
    EXPECT_TRUE(has(settle(), "Metadata"));
    EXPECT_EQ(media->Metadata().Title, "a b.wav");

    media->Stop();
    EXPECT_TRUE(has(settle(), "PlaybackStatus"));
    EXPECT_EQ(media->PlaybackStatus(), "Stopped");
    // Stopping drops the track id back to the sentinel.
    EXPECT_EQ(media->Metadata().TrackId, TMediaControl::kNoTrack);
    EXPECT_TRUE(settle().empty()) << "nothing changed, nothing announced";
}

TEST_F(MediaControl, SeekingMovesWithinTheTrackAndPastItsEndToTheNext) {
    const std::string a = wav("a", 4), b = wav("b", 2);
    begin({a, b});
    media->Play();
    settle();
    // Renders 0.5 s so the relative seek below starts from a known point.
    testenv::renderMs(f->Engine(), 500);

    // Seek is relative: 0.5 s played plus 1.5 s gives about 2 s, both in OnSeeked and as the new
    // position.
    media->Seek(1'500'000);
    ASSERT_EQ(seeked.size(), 1u);
    EXPECT_NEAR(static_cast<double>(seeked[0]), 2e6, 5e4);
    EXPECT_NEAR(static_cast<double>(media->PositionUs()), 2e6, 5e4);

    media->Seek(-10'000'000);  // before the start: the start
    EXPECT_LT(media->PositionUs(), 50'000);

    // SetPosition holds only for the track it names, and within it.
    const std::string id = media->Metadata().TrackId;
    // An id that is not the current track's is ignored, and 9 s lies past the 4 s track, so the
    // position stays at the start where the previous seek left it.
    media->SetPosition("/org/orvelin/track/999", 3'000'000);
    media->SetPosition(id, 9'000'000);
    EXPECT_LT(media->PositionUs(), 50'000);
    media->SetPosition(id, 3'000'000);
    EXPECT_NEAR(static_cast<double>(media->PositionUs()), 3e6, 5e4);

    // From 3 s, adding 5 s passes the 4 s end, so the player moves on to b and the track id
    // changes.
    media->Seek(5'000'000);  // past the end: the next track
    settle();
    EXPECT_EQ(f->CurrentFile, b);
    EXPECT_NE(media->Metadata().TrackId, id);
}

// SetVolume takes a fraction and moves the form's bar: 0.25 gives 25, anything above 1 gives 100,
// and values below 0 or NaN give 0.
TEST_F(MediaControl, VolumeIsTheWindowsBarClampedToItsRange) {
    begin({wav("a", 2)});
    struct Case {
        double set;
        int bar;
    };
    for (Case c : {Case{0.25, 25}, Case{7.0, 100}, Case{-1.0, 0}, Case{NAN, 0}, Case{0.5, 50}}) {
        media->SetVolume(c.set);
        EXPECT_EQ(f->barVolume.Position(), c.bar) << c.set;
    }
    EXPECT_TRUE(has(settle(), "Volume"));
    // Reading back gives the bar's last position as a fraction: 50 becomes 0.5.
    EXPECT_DOUBLE_EQ(media->Volume(), 0.5);
}

// A tagged MP3 from the project's samples is copied in; its embedded picture should be written
// into the cover cache and named by ArtUrl.
TEST_F(MediaControl, TheCoverIsWrittenForItsTrackAndGoesWithIt) {
    const std::string tagged = env.dir.path + "music/tagged.mp3";
    common::makeDirectories(env.dir.path + "music/");
    ASSERT_TRUE(common::writeFileAtomic(
        tagged, *common::readFile(std::string(ORVELIN_SOURCE_DIR) + "/resources/samples/01 Morning Arpeggio.mp3")));
    begin({tagged, wav("plain", 2)});
    media->Play();
    settle();
    const std::string art = media->Metadata().ArtUrl;
    ASSERT_FALSE(art.empty());
    const std::string cover = common::FileUrlPath(art);
    ASSERT_TRUE(cover.starts_with(env.dir.path + "cache/orvelin/")) << cover;
    std::optional<std::string> bytes = common::readFile(cover);
    ASSERT_TRUE(bytes && bytes->size() > 3);
    // Compares the cover file's first three bytes with the expected signature.
    EXPECT_EQ(bytes->substr(0, 3), "\xFF\xD8\xFF");
    EXPECT_EQ(media->Metadata().Artists, std::vector<std::string>{"Orvelin Ensemble"});

    media->Next();  // a file without a picture
    settle();
    EXPECT_TRUE(media->Metadata().ArtUrl.empty());
    // Moving to a track without a picture deletes the previous cover file.
    EXPECT_FALSE(common::fileExists(cover)) << "the last track's cover is left behind";
}

TEST_F(MediaControl, TheLauncherShowsTheProgressWhileAFilePlays) {
    begin({wav("a", 4)}, "RandomTrack=0\r\nProgressBox=1\r\n");
    media->Play();
    testenv::renderMs(f->Engine(), 2000);
    // The play timer is fired by hand so the form sends the progress: 2 s of a 4 s track gives
    // about 0.5.
    f->Timer_Play.fire();
    settle();
    ASSERT_FALSE(launcher.empty());
    EXPECT_TRUE(launcher.back().Visible);
    EXPECT_NEAR(launcher.back().Progress, 0.5, 0.05);
    media->Stop();
    settle();
    EXPECT_FALSE(launcher.back().Visible);
}

// While the followed bar is visible, its position out of 100 takes the launcher over from playback
// progress; hiding the bar brings playback progress back.
TEST_F(MediaControl, TheUpdateDownloadTakesTheLauncherWhileItsBarShows) {
    begin({wav("a", 4)}, "RandomTrack=0\r\nProgressBox=1\r\n");
    ui::TProgressBar& bar = run->program.Form10->ProgressBarUpdate;
    media->FollowDownload(bar);
    media->Play();
    testenv::renderMs(f->Engine(), 2000);
    f->Timer_Play.fire();
    settle();
    ASSERT_FALSE(launcher.empty());
    EXPECT_NEAR(launcher.back().Progress, 0.5, 0.05);

    // Position changes of a hidden bar are not reported.
    bar.Position.set(20);
    settle();
    EXPECT_NEAR(launcher.back().Progress, 0.5, 0.05);  // hidden, the bar is not the download's yet
    bar.Visible.set(true);
    settle();
    EXPECT_TRUE(launcher.back().Visible);
    // Showing the bar reports its current position: 20 becomes 0.2.
    EXPECT_DOUBLE_EQ(launcher.back().Progress, 0.2);
    bar.Position.set(75);
    settle();
    EXPECT_DOUBLE_EQ(launcher.back().Progress, 0.75);
    // Hiding the bar restores the track's progress of about 0.5, and the launcher stays visible
    // because a file still plays.
    bar.Visible.set(false);
    settle();
    EXPECT_TRUE(launcher.back().Visible);
    EXPECT_NEAR(launcher.back().Progress, 0.5, 0.05);

    media->Stop();
    // With playback stopped, showing the bar alone makes the launcher visible at the bar's 0.75.
    bar.Visible.set(true);
    settle();
    EXPECT_TRUE(launcher.back().Visible);  // a download shows with nothing playing too
    EXPECT_DOUBLE_EQ(launcher.back().Progress, 0.75);
}

// Files handed over from outside: paths, relative ones too, and file:// URLs;
// what is no media file is passed over. They join the playlist and the first plays.
TEST_F(MediaControl, FilesFromOutsideJoinThePlaylistAndTheFirstPlays) {
    testenv::Env& e = env;
    // The name holding a percent sign is passed as a plain path, so it must be kept as typed and
    // not read as percent-encoding.
    const std::string old = wav("old", 2), first = wav("first one", 2), second = wav("sec%nd", 2);
    e.dir.file("music/notes.txt", "text");
    // A stored playlist with one row, so the files handed in are appended after it.
    e.dir.file("config/Orvelin Project/Orvelin/Playlist/default.m3u", testenv::m3u({old}));
    e.dir.file("config/Orvelin Project/Orvelin/Config/Option.ini", "[Option]\r\nPlaylist=default\r\nRandomTrack=0\r\n");
    run = std::make_unique<testenv::Session>(
        e, std::vector<std::string>{"--play", e.dir.path + "music/notes.txt", common::FileUrl(first), second,
                                    "file://otherhost/x.wav", e.dir.path + "music/missing.wav"});
    ASSERT_EQ(run->start(), ui::TProgram::TStartResult::Run);
    f = &run->form();
    testenv::LogCapture log;
    f->OnActivate();
    // Each file passed over is named in the log (a missing path may be a
    // folder or a switch: the command line never takes it for a file).
    std::string passedOver = log.text();
    for (const char* name : {"notes.txt", "file://otherhost/x.wav"})
        EXPECT_NE(passedOver.find(name), std::string::npos) << name << " in " << passedOver;
    // Adding runs through the dispatcher until Adding() turns false.
    ASSERT_TRUE(testenv::pumpUntil(run->t.dispatcher, [&] { return !f->Adding(); }));
    run->t.dispatcher.processMessages();

    // Three rows: the old one plus the two usable files; the other entries were skipped.
    ASSERT_EQ(f->StringGrid1.RowCount(), 3);
    EXPECT_EQ(f->StringGrid1.Cell(3, 0), old);
    EXPECT_EQ(f->StringGrid1.Cell(3, 1), first);
    EXPECT_EQ(f->StringGrid1.Cell(3, 2), second);
    // The first added file, now row 1, becomes current and selected, not the old row 0.
    EXPECT_EQ(f->CurrentFile, first);
    EXPECT_EQ(f->PlayState, 1);
    EXPECT_EQ(f->StringGrid1.Row(), 1);
    // Saved with the playlist.
    EXPECT_NE(common::readFile(env.playlistDir() + "default.m3u")->find("sec%nd.wav"), std::string::npos);
}

// FileUrl percent-encodes spaces, UTF-8 bytes and the percent sign itself. FileUrlPath reverses
// this, matches the scheme without regard to case and accepts localhost. It returns an empty
// string for another host, a single slash, another scheme, a truncated or invalid escape and an
// encoded NUL.
TEST(FileUrl, PathsAndUrlsBothWays) {
    EXPECT_EQ(common::FileUrl("/a b/ü%.mp3"), "file:///a%20b/%C3%BC%25.mp3");
    struct Case {
        const char* url;
        const char* path;
    };
    for (Case c :
         {Case{"file:///a%20b/%C3%BC%25.mp3", "/a b/ü%.mp3"}, Case{"FILE://localhost/x", "/x"},
          Case{"file:///plain", "/plain"}, Case{"file://host/x", ""}, Case{"file:/x", ""}, Case{"http://a/x", ""},
          Case{"file:///bad%2", ""}, Case{"file:///bad%zz", ""}, Case{"file:///nul%00x", ""}})
        EXPECT_EQ(common::FileUrlPath(c.url), c.path) << c.url;
}

}  // namespace
