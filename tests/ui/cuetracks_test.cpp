// The tracks of an album kept in one file, on the engine's offline device:
// added from the sheet inside a FLAC file or from a .cue beside the image,
// played from their index to the next one and not a frame further.
#include <gtest/gtest.h>

#include <cmath>

#include "player/gridhost.h"
#include "player/m3u.h"
#include "support/engine.h"
#include "support/logcapture.h"
#include "support/process.h"
#include "support/uithread.h"
#include "ui/offlineplayer.h"
#include "ui/tform2.h"

using testenv::Rows;

namespace {

constexpr int64_t kRate = 44100;
// The album: 2 s at 440 Hz, 3 s at 1000 Hz, 2 s at 2500 Hz, never silent.
constexpr double kTone[] = {440, 1000, 2500};
constexpr int64_t kStart[] = {0, 2 * kRate, 5 * kRate, 7 * kRate};

double album(int64_t n, int) {
    int track = n < kStart[1] ? 0 : n < kStart[2] ? 1 : 2;
    return 0.3 + 0.2 * std::sin(2 * M_PI * kTone[track] * double(n) / kRate);
}

struct CueTracks : testenv::OfflinePlayer {
    void settle() {
        ASSERT_TRUE(testenv::pumpUntil(run->t.dispatcher, [&] { return !f->Adding(); }));
        run->t.dispatcher.processMessages();
    }
    std::string image(const std::string& name) {
        common::makeDirectories(env.dir.path + "music/");
        return testenv::writeWav(env.dir.path + "music/" + name, kRate, 2, 16, kStart[3], album);
    }
    double tone(const std::vector<float>& out, size_t from, size_t frames, int track) {
        return testenv::toneAmplitude(out, from, frames, kTone[track], kRate);
    }
    // The frames rendered before the first silent one, and whether silence lasts from there.
    static size_t heard(const std::vector<float>& out) {
        size_t n = 0;
        while (n * 2 < out.size() && out[n * 2] != 0.0f) ++n;
        for (size_t i = n; i * 2 < out.size(); ++i)
            if (out[i * 2] != 0.0f || out[i * 2 + 1] != 0.0f) return SIZE_MAX;  // sound after a gap
        return n;
    }
};

// metaflac's CUESHEET block: a drop lists the three tracks; the second plays
// exactly its 3 s, without a frame of the third, and auto-next then starts the
// third at its own index.
TEST_F(CueTracks, EmbeddedSheetTrackEndsAtTheNextIndex) {
    start({}, "AutoNext=1\r\nRepeatSong=0\r\n");
    std::string wav = testenv::writeWav(env.dir.path + "source.wav", kRate, 2, 16, kStart[3], album);
    std::string flac = env.dir.path + "music/album.flac";
    common::makeDirectories(env.dir.path + "music/");
    std::string cue = env.dir.file("sheet.cue",
                                   "FILE \"source.wav\" WAVE\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n"
                                   " TRACK 02 AUDIO\n  INDEX 00 00:01:50\n  INDEX 01 00:02:00\n"
                                   " TRACK 03 AUDIO\n  INDEX 01 00:05:00\n");
    ASSERT_EQ(testenv::run("flac -s -f -o " + testenv::shellQuote(flac) + " " + testenv::shellQuote(wav)).status, 0);
    ASSERT_EQ(testenv::run("metaflac --set-tag=ARTIST=Band --import-cuesheet-from=" + testenv::shellQuote(cue) + " " +
                           testenv::shellQuote(flac))
                  .status,
              0);
    f->FormDropFiles({flac});
    settle();
    EXPECT_EQ(testenv::rowsOf(f->StringGrid1), (Rows{{"0001", "Band - Track 01", "0:02", flac + "#t=0,2"},
                                                     {"0002", "Band - Track 02", "0:03", flac + "#t=2,5"},
                                                     {"0003", "Band - Track 03", "0:02", flac + "#t=5,7"}}));

    play(1);
    EXPECT_EQ(f->CurrentFile, flac);
    EXPECT_EQ(f->ChannelLengthMs(), 3000);
    EXPECT_EQ(f->Label_Artist.Caption(), "Band");
    EXPECT_EQ(f->Label_Title.Caption(), "Track 02");
    auto out = render(3.5);  // in one piece: the track's end falls inside it
    EXPECT_EQ(heard(out), size_t(kStart[2] - kStart[1]));
    EXPECT_GT(tone(out, 0, 4096, 1), 0.1);
    EXPECT_GT(tone(out, size_t(kStart[2] - kStart[1]) - 4096, 4096, 1), 0.1);  // to its last frames
    EXPECT_LT(tone(out, 0, size_t(kStart[2] - kStart[1]), 2), 0.002);
    EXPECT_LT(tone(out, 0, size_t(kStart[2] - kStart[1]), 0), 0.002);

    f->Timer_Play.fire();
    EXPECT_EQ(f->StringGrid1.Row(), 2);
    auto next = render(0.5);
    EXPECT_GT(tone(next, 0, 4096, 2), 0.1);
    EXPECT_LT(tone(next, 0, next.size() / 2, 1), 0.002);
}

// A .cue in Windows-1251 beside a WAV image: a folder's search lists the
// sheet's tracks in the image's place; the labels come from the sheet; the
// time and seeking count from the track's start; repeat starts the track
// again at its index; the playlist keeps the rows across a restart; a track
// past the file's end is refused with a line in the log.
TEST_F(CueTracks, SheetBesideItsImage) {
    std::string wav = image("album.wav");
    // "Кино", "Группа крови", "Один", "Два", "Три" in Windows-1251.
    env.dir.file("music/album.cue",
                 "REM GENRE Rock\r\nREM DATE 1988\r\nPERFORMER \"\xCA\xE8\xED\xEE\"\r\n"
                 "TITLE \"\xC3\xF0\xF3\xEF\xEF\xE0 \xEA\xF0\xEE\xE2\xE8\"\r\nFILE \"album.wav\" WAVE\r\n"
                 "  TRACK 01 AUDIO\r\n    TITLE \"\xCE\xE4\xE8\xED\"\r\n    INDEX 01 00:00:00\r\n"
                 "  TRACK 02 AUDIO\r\n    TITLE \"\xC4\xE2\xE0\"\r\n    INDEX 01 00:02:00\r\n"
                 "  TRACK 03 AUDIO\r\n    TITLE \"\xD2\xF0\xE8\"\r\n    INDEX 01 00:05:00\r\n"
                 "  TRACK 04 AUDIO\r\n    TITLE \"Past the end\"\r\n    INDEX 01 00:09:00\r\n");
    start({}, "AutoNext=0\r\nRepeatSong=0\r\n");
    testenv::LogCapture log;
    f->addfolderLoad(env.dir.path + "music");
    settle();
    const Rows rows = {{"0001", "Кино - Один", "0:02", wav + "#t=0,2"},
                       {"0002", "Кино - Два", "0:03", wav + "#t=2,5"},
                       {"0003", "Кино - Три", "0:02", wav + "#t=5,9"},  // ends with the file
                       {"0004", "Кино - Past the end", "0:00", wav + "#t=9"}};
    EXPECT_EQ(testenv::rowsOf(f->StringGrid1), rows);
    EXPECT_EQ(f->StatusBarInfo.PanelText(2), "00:00:00:07");

    play(1);
    EXPECT_EQ(f->Label_Artist.Caption(), "Кино");
    EXPECT_EQ(f->Label_Title.Caption(), "Два");
    EXPECT_EQ(f->Label_Year.Caption(), "1988");
    EXPECT_EQ(f->TagAlbum, "Группа крови");
    EXPECT_EQ(f->TagGenre, "Rock");
    EXPECT_EQ(f->TrayIcon1.Hint(), "Кино - Два");
    render(1.5);
    f->StatusBarTime.OnClick();  // elapsed
    f->Timer_Play.fire();
    EXPECT_EQ(f->StatusBarTime.PanelText(0), " 00:00:01");
    EXPECT_EQ(f->barSeek.Position(), 50);
    f->SeekToMs(2500);
    EXPECT_EQ(f->ChannelPositionMs(), 2500);
    auto out = render(1);
    EXPECT_EQ(heard(out), size_t(kRate / 2));
    EXPECT_LT(tone(out, 0, kRate / 2, 2), 0.002);

    f2->RepeatSong.Checked.set(true);
    f->Timer_Play.fire();
    EXPECT_EQ(f->ChannelActivity(), audio::ACTIVE_PLAYING);
    EXPECT_EQ(f->ChannelPositionMs(), 0);
    auto again = render(0.2);
    EXPECT_GT(tone(again, 0, 4096, 1), 0.1);
    EXPECT_LT(tone(again, 0, 4096, 0), 0.002);
    f2->RepeatSong.Checked.set(false);

    // The last track ends with the file, though its sheet says later.
    play(2);
    EXPECT_EQ(f->ChannelLengthMs(), 2000);
    f->StringGrid1.SetRow(3);
    f->StringGrid1.OnDblClick();
    EXPECT_EQ(f->CurrentChannel, 0u);
    std::string logged = log.text();
    EXPECT_NE(logged.find("#t=9\" starts past the end of its file"), std::string::npos) << logged;
    EXPECT_NE(logged.find("ends before its track at 9 s"), std::string::npos) << logged;

    restart();
    EXPECT_EQ(testenv::rowsOf(f->StringGrid1), rows);
}

}  // namespace
