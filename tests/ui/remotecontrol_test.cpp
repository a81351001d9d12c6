/*
 * Drives the remote-control model the way a second start or a script would: each test starts the
 * real player on the offline device, builds a TMediaControl and then a TRemoteControl over the
 * form, and submits TRemoteCall values to it. A reply comes back through a callback, either inside
 * Submit (refusals, busy, Status) or only after the UI thread's dispatcher has run the queued
 * call. The helpers therefore pump the dispatcher until a reply has landed and adding has
 * finished. The tests then read the form's controls and fields to check what each call changed.
 */
#include "ui/remotecontrol.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/files.h"
#include "common/fileurl.h"
#include "support/engine.h"
#include "support/uithread.h"
#include "support/wav.h"
#include "ui/mediacontrol.h"
#include "ui/testenv.h"

namespace {

using app::TRemoteCall;
using app::TRemoteReply;
namespace remote = app::remote;

// The real start-up on the offline device, driven as a second start or a
// script drives it.
struct RemoteControl : ::testing::Test, testenv::Player {
    std::unique_ptr<ui::TMediaControl> media;
    // Declared after media, so it is destroyed first and never outlives the TMediaControl it was
    // built with.
    std::unique_ptr<ui::TRemoteControl> remote;

    std::string wav(const std::string& name, double seconds) {
        // Seconds become frames at 44100 Hz, so wav("a", 4) writes 176400 stereo frames of a sine.
        return wavAt(env.dir.path + "music/" + name + ".wav", seconds);
    }
    std::string wavAt(const std::string& path, double seconds) {
        // Creates the folders first, since paths such as more/sub/y.wav point into directories
        // that do not exist yet.
        common::makeDirectories(common::extractFilePath(path));
        testenv::writeWav(path, 44100, 2, 16, static_cast<int64_t>(seconds * 44100),
                          [](int64_t i, int) { return 0.3 * std::sin(i * 0.06); });
        return path;
    }
    void begin(const std::vector<std::string>& tracks) {
        start(tracks, "RandomTrack=0\r\nAutoNext=0\r\n");
        media = std::make_unique<ui::TMediaControl>(*f, "");
        // Built after media because it takes both the form and *media.
        remote = std::make_unique<ui::TRemoteControl>(*f, *media);
    }
    // Hands the call in; the reply once it came, or nullopt while none did.
    std::shared_ptr<std::optional<TRemoteReply>> submit(TRemoteCall call) {
        // Shared so that the callback can write the reply after this frame returns; it stays
        // nullopt if the callback never runs, which the last test checks.
        auto reply = std::make_shared<std::optional<TRemoteReply>>();
        remote->Submit(std::move(call), [reply](const TRemoteReply& r) { *reply = r; });
        return reply;
    }
    // Submits and lets the UI thread carry it out, adding included.
    TRemoteReply call(TRemoteCall c) {
        auto reply = submit(std::move(c));
        // Waits for the end of adding as well, since Open and Enqueue of folders report before
        // their rows are all in; the extra processMessages then runs what was posted meanwhile.
        EXPECT_TRUE(testenv::pumpUntil(run->t.dispatcher, [&] { return reply->has_value() && !f->Adding(); }));
        run->t.dispatcher.processMessages();
        // A missing reply becomes an error, so the test fails instead of reading an empty
        // optional.
        return reply->value_or(TRemoteReply::Error("none", "no reply"));
    }
    app::TPlayerStatus status() { return *app::TPlayerStatus::FromValues(call({"Status", {}}).Values); }
};

TEST_F(RemoteControl, TransportAndStatusFollowTheWindow) {
    const std::string a = wav("a", 4), b = wav("b", 3);
    begin({a, b});
    app::TPlayerStatus s = status();
    EXPECT_EQ(s.State, "stopped");
    EXPECT_EQ(s.Rows, 2);
    EXPECT_EQ(s.Row, 0);

    ASSERT_TRUE(call({"Play", {}}).Ok());
    s = status();
    EXPECT_EQ(s.State, "playing");
    EXPECT_EQ(s.Title, "a.wav");
    EXPECT_EQ(s.File, a);
    // While the first row plays, Row is 1; stopped at start it was 0, and Next below gives 2.
    EXPECT_EQ(s.Row, 1);
    // Lengths are in microseconds: 4 s is 4e6, checked to within 10 ms.
    EXPECT_NEAR(static_cast<double>(s.LengthUs), 4e6, 1e4);

    ASSERT_TRUE(call({"Next", {}}).Ok());
    EXPECT_EQ(status().Row, 2);
    EXPECT_EQ(f->CurrentFile, b);
    EXPECT_EQ(f->MemoPlayHistory, (std::vector<std::string>{"1", "2"}));
    ASSERT_TRUE(call({"Previous", {}}).Ok());
    EXPECT_EQ(f->CurrentFile, a);

    // Seeks: by an offset, to a point, and refused past the end or with nothing to seek in.
    ASSERT_TRUE(call({"SetPosition", {"2500000"}}).Ok());
    EXPECT_NEAR(static_cast<double>(status().PositionUs), 2.5e6, 5e4);
    // Seek is relative: 2.5 s minus 1 s leaves 1.5 s.
    ASSERT_TRUE(call({"Seek", {"-1000000"}}).Ok());
    EXPECT_NEAR(static_cast<double>(status().PositionUs), 1.5e6, 5e4);
    // 9 s lies past the end of the 4 s file; the call fails and the same file stays current.
    TRemoteReply past = call({"SetPosition", {"9000000"}});
    EXPECT_EQ(past.ErrorName, remote::kErrorFailed);
    EXPECT_EQ(f->CurrentFile, a);

    ASSERT_TRUE(call({"SetVolume", {"30"}}).Ok());
    EXPECT_EQ(f->barVolume.Position(), 30);
    ASSERT_TRUE(call({"Pause", {}}).Ok());
    EXPECT_EQ(status().State, "paused");
    ASSERT_TRUE(call({"PlayPause", {}}).Ok());
    EXPECT_EQ(status().State, "playing");
    ASSERT_TRUE(call({"Stop", {}}).Ok());
    s = status();
    EXPECT_EQ(s.State, "stopped");
    EXPECT_EQ(s.File, "");
    // Once stopped there is nothing to seek in, so even a forward seek fails.
    EXPECT_EQ(call({"Seek", {"1000000"}}).ErrorName, remote::kErrorFailed);
}

TEST_F(RemoteControl, OpenFollowsTheFirstStartsRulesAndEnqueueDoesNotPlay) {
    const std::string old = wav("old", 2);
    begin({old});
    const std::string folder = env.dir.path + "more";
    wavAt(folder + "/x.wav", 1), wavAt(folder + "/sub/y.wav", 1);
    const std::string queued = wav("queued", 1);

    // Only the existing file adds a row (1 to 2); the path to none.wav adds nothing.
    ASSERT_TRUE(call({"Enqueue", {common::FileUrl(queued), env.dir.path + "music/none.wav"}}).Ok());
    EXPECT_EQ(f->StringGrid1.RowCount(), 2);
    EXPECT_EQ(f->StringGrid1.Cell(3, 1), queued);
    EXPECT_EQ(f->PlayState, 0) << "enqueued files do not play";

    // A folder with "/Open" joins the current playlist, subfolders included.
    ASSERT_TRUE(call({"Open", {folder, "/Open"}}).Ok());
    // The folder's two files, x.wav and sub/y.wav, join the two rows already there.
    EXPECT_EQ(f->StringGrid1.RowCount(), 4);
    EXPECT_EQ(f->ComboBox_Playlist.Text(), "default");
    EXPECT_EQ(f->PlayState, 0);
    // With "/Add", a new playlist of the rows shown and the folder.
    ASSERT_TRUE(call({"Open", {"/ADD", folder + "/"}}).Ok());
    EXPECT_EQ(f->ComboBox_Playlist.Text(), "default(1)");
    EXPECT_EQ(f->StringGrid1.RowCount(), 6);
    EXPECT_TRUE(common::fileExists(env.playlistDir() + "default(1).m3u"));

    // Folders enqueued join the same way, without playing.
    const std::string other = env.dir.path + "other";
    wavAt(other + "/z.wav", 1);
    ASSERT_TRUE(call({"Enqueue", {common::FileUrl(other)}}).Ok());
    EXPECT_EQ(f->StringGrid1.RowCount(), 7);
    EXPECT_EQ(f->StringGrid1.Cell(3, 6), other + "/z.wav");
    EXPECT_EQ(f->PlayState, 0);

    // Files: added, and the first plays.
    const std::string played = wav("played", 1);
    ASSERT_TRUE(call({"Open", {played}}).Ok());
    EXPECT_EQ(f->CurrentFile, played);
    EXPECT_EQ(f->PlayState, 1);
    // The 7 rows so far plus the opened file.
    EXPECT_EQ(f->StringGrid1.RowCount(), 8);
}

TEST_F(RemoteControl, MalformedCallsAreRefusedAtOnceAndChangeNothing) {
    const std::string a = wav("a", 2);
    begin({a});
    // Each of these is refused inside Submit: an argument where none is taken, a non-number, 500
    // as a volume, a relative path, bytes that are not UTF-8, and Shutdown.
    const TRemoteCall bad[] = {
        {"Play", {"now"}},         {"Seek", {"soon"}},     {"SetVolume", {"500"}},
        {"Open", {"music/a.wav"}}, {"Enqueue", {"\xC3("}}, {"Shutdown", {}},
    };
    for (const TRemoteCall& c : bad) {
        auto reply = submit(c);
        ASSERT_TRUE(reply->has_value()) << c.Method << ": refused without waiting for the queue";
        EXPECT_FALSE((*reply)->Ok()) << c.Method;
    }
    // Nothing was queued, so a turn of the UI thread leaves state, volume and rows as they were.
    EXPECT_EQ(remote->Pending(), 0u);
    run->t.dispatcher.processMessages();
    EXPECT_EQ(f->PlayState, 0);
    EXPECT_EQ(f->barVolume.Position(), 100);
    EXPECT_EQ(f->StringGrid1.RowCount(), 1);
}

// A flood: the queue takes a bounded number, refuses the rest as busy, and
// carries out one call per turn of the UI thread; Status answers throughout.
TEST_F(RemoteControl, AFloodIsBoundedAndRunsOneCallPerTurn) {
    const std::string a = wav("a", 2), b = wav("b", 2), c = wav("c", 2);
    begin({a, b, c});
    int submitted = 0, busy = 0, answered = 0;
    for (int i = 0; i < 1000; ++i) {
        remote->Submit({"Next", {}}, [&](const TRemoteReply& r) {
            ++answered;
            if (r.ErrorName == remote::kErrorBusy) ++busy;
        });
        ++submitted;
    }
    // Every call past kMaxPending is answered busy at once, inside Submit.
    EXPECT_EQ(busy, 1000 - static_cast<int>(ui::TRemoteControl::kMaxPending));
    EXPECT_EQ(remote->Pending(), ui::TRemoteControl::kMaxPending);
    auto s = submit({"Status", {}});
    ASSERT_TRUE(s->has_value()) << "Status waits behind nothing";
    EXPECT_TRUE((*s)->Ok());

    run->t.dispatcher.processMessages();
    // A single turn of the dispatcher carries out exactly one queued call.
    EXPECT_EQ(remote->Pending(), ui::TRemoteControl::kMaxPending - 1) << "one call per turn";
    EXPECT_TRUE(testenv::pumpUntil(run->t.dispatcher, [&] { return remote->Pending() == 0; }));
    EXPECT_EQ(answered, submitted);
    // As many steps from the first row as were taken, and the playlist whole.
    EXPECT_EQ(f->StringGrid1.RowCount(), 3);
    // The accepted Next calls step through 3 rows and wrap around; for instance 10 calls would end
    // on row 10 % 3 + 1 = 2.
    EXPECT_EQ(status().Row, static_cast<int>(ui::TRemoteControl::kMaxPending % 3) + 1);
    // Each accepted Next starts a track, so the play history gets one entry per call.
    EXPECT_EQ(f->MemoPlayHistory.size(), ui::TRemoteControl::kMaxPending);
    ASSERT_TRUE(call({"Next", {}}).Ok()) << "taken again once the queue drained";
}

TEST_F(RemoteControl, RaiseBringsTheWindowBackWithTheToken) {
    begin({wav("a", 1)});
    std::vector<std::string> tokens;
    // OnRaise is handed the argument given to Raise.
    remote->OnRaise = [&](const std::string& t) { tokens.push_back(t); };
    f->WindowState.set(ui::TWindowState::wsMinimized);
    f->Hide();
    ASSERT_TRUE(call({"Raise", {"startup-token"}}).Ok());
    EXPECT_TRUE(f->Visible());
    EXPECT_EQ(f->WindowState(), ui::TWindowState::wsNormal);
    EXPECT_EQ(tokens, std::vector<std::string>{"startup-token"});
}

TEST_F(RemoteControl, NoReplyRunsAfterTheModelWent) {
    begin({wav("a", 1)});
    auto reply = submit({"Play", {}});
    // The model goes before the UI thread runs the queued Play; the posted work then neither plays
    // nor calls the reply callback.
    remote.reset();
    run->t.dispatcher.processMessages();
    EXPECT_FALSE(reply->has_value());
    EXPECT_EQ(f->PlayState, 0);
}

}  // namespace
