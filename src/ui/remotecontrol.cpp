// The player's own interface carried out on the main window (remotecontrol.h).
#include "ui/remotecontrol.h"

#include <utility>

#include "common/files.h"
#include "common/fileurl.h"
#include "common/log.h"
#include "common/text.h"
#include "ui/mediacontrol.h"
#include "ui/tform1.h"

namespace ui {

TRemoteControl::TRemoteControl(TForm1& form, TMediaControl& media) : form_(form), media_(media) {}

TRemoteControl::~TRemoteControl() { *alive_ = false; }

// Status is answered at once without queueing. A valid call made while kMaxPending calls wait gets
// kErrorBusy, and any other valid call is queued and answered when it runs. A call that Check
// refuses is logged and answered with Check's error.
void TRemoteControl::Submit(app::TRemoteCall call, TReplyFn reply) {
    app::TRemoteReply refused = app::remote::Check(call);
    if (refused.Ok() && call.Method == "Status") {
        refused.Values = Status().ToValues();
    } else if (refused.Ok() && queue_.size() >= kMaxPending) {
        refused = app::TRemoteReply::Error(app::remote::kErrorBusy,
                                           "the player has " + std::to_string(kMaxPending) + " calls waiting");
    } else if (refused.Ok()) {
        queue_.push_back({std::move(call), std::move(reply)});
        schedule();
        return;
    } else {
        common::log::info("ui.remote", "refused ", call.Method, ": ", refused.ErrorText);
    }
    // Every path except queueing replies here, before Submit returns.
    if (reply) reply(refused);
}

void TRemoteControl::schedule() {
    // At most one task is posted at a time, and an empty queue posts none.
    if (scheduled_ || queue_.empty()) return;
    scheduled_ = true;
    // One call per turn: input and painting get their turns in between.
    form_.Application().dispatcher().post([this, alive = std::weak_ptr<bool>(alive_)] {
        if (alive.expired()) return;
        scheduled_ = false;
        if (queue_.empty()) return;
        TPending next = std::move(queue_.front());
        queue_.pop_front();
        app::TRemoteReply reply = run(next.call);
        // Checked again after run: if this object was destroyed while the call ran, neither the
        // reply nor the rescheduling happens.
        if (alive.expired()) return;
        if (next.reply) next.reply(reply);
        // Posts the task for the next waiting call, so the queue drains one call per dispatcher
        // turn.
        schedule();
    });
}

app::TRemoteReply TRemoteControl::run(const app::TRemoteCall& call) {
    const std::string& m = call.Method;
    const std::vector<std::string>& args = call.Args;
    if (m == "Open") {
        form_.RunCommandLine(args);
    } else if (m == "Enqueue") {
        // Folders join with their subfolders, as with "/Open"; in the order given.
        std::vector<std::string> files;
        for (const std::string& arg : args) {
            // Arguments starting with / are taken as paths, and others go through FileUrlPath for
            // the folder test. Arguments that are not folders are passed on as given.
            std::string path = arg.starts_with("/") ? arg : common::FileUrlPath(arg);
            if (!common::directoryExists(path)) {
                files.push_back(arg);
                continue;
            }
            // Files gathered so far are opened before the folder, which keeps the given order.
            // std::exchange empties the list for the next group of files.
            form_.OpenFiles(std::exchange(files, {}), false);
            // A trailing slash is dropped except on the root, so /music/ becomes /music.
            if (path.size() > 1 && path.back() == '/') path.pop_back();
            if (form_.Hooks.addfolderLoad) form_.Hooks.addfolderLoad(path);
        }
        form_.OpenFiles(files, false);
    } else if (m == "Raise") {
        if (OnRaise) OnRaise(args[0]);
        // A minimized window is restored before it is shown.
        if (form_.WindowState() == TWindowState::wsMinimized) form_.WindowState.set(TWindowState::wsNormal);
        form_.Show();
    } else if (m == "Play") {
        media_.Play();
    } else if (m == "Pause") {
        media_.Pause();
    } else if (m == "PlayPause") {
        media_.PlayPause();
    } else if (m == "Stop") {
        media_.Stop();
    } else if (m == "Next") {
        media_.Next();
    } else if (m == "Previous") {
        media_.Previous();
    } else if (m == "Seek" || m == "SetPosition") {
        // Checked: a number, and no negative position.
        const int64_t us = *app::remote::ParseInt64(args[0]);
        if (!media_.CanSeek()) return app::TRemoteReply::Error(app::remote::kErrorFailed, "nothing to seek in plays");
        // A point past the end is no point of the track; a move past it is the next track.
        if (m == "SetPosition" && us > form_.ChannelLengthMs() * 1000)
            return app::TRemoteReply::Error(app::remote::kErrorFailed, "the track is shorter");
        // SetPosition becomes a relative Seek: at 5,000,000 us, a target of 2,000,000 becomes
        // -3,000,000. A Seek past the end goes to the next track.
        media_.Seek(m == "Seek" ? us : us - media_.PositionUs());
    } else if (m == "SetVolume") {
        // The argument is a percentage, so 75 becomes 0.75, and SetVolume clamps values out of
        // range.
        media_.SetVolume(static_cast<double>(*app::remote::ParseInt64(args[0])) / 100);
    } else {
        return app::TRemoteReply::Error(app::remote::kErrorUnknownMethod, "no method \"" + m + "\"");
    }
    return {};
}

app::TPlayerStatus TRemoteControl::Status() {
    // Sync first, so that Metadata describes the current channel rather than the last announced
    // one.
    media_.Sync();  // the metadata of what plays now
    app::TPlayerStatus s;
    s.State = common::asciiLower(media_.PlaybackStatus());
    const TMediaMetadata& meta = media_.Metadata();
    if (s.State != "stopped") {
        s.PositionUs = media_.PositionUs();
        s.LengthUs = meta.LengthUs;
        s.Title = meta.Title;
        // Artists are joined with ", ".
        for (const std::string& artist : meta.Artists) s.Artist += (s.Artist.empty() ? "" : ", ") + artist;
        s.Album = meta.Album;
        s.File = form_.CurrentFile;
        const int row = form_.PlayingRow();
        // Row is 1-based in the reply and stays unset when PlayingRow lies outside the grid.
        if (row >= 0 && row < form_.StringGrid1.RowCount()) s.Row = row + 1;
    }
    s.Rows = form_.StringGrid1.RowCount();
    return s;
}

}  // namespace ui
