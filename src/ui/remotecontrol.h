// The running player as a second start and scripts drive it
// (app/remotecall.h). Toolkit-free: the session bus and the local socket in
// qt/ only carry calls in and replies out. Calls are checked as they come,
// then carried out one per turn of the UI thread from a queue of bounded
// length, so that a flood of them neither freezes the window nor grows
// without limit: past the bound a call is refused as busy.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "app/remotecall.h"

namespace ui {

class TForm1;
class TMediaControl;

class TRemoteControl {
public:
    static constexpr size_t kMaxPending = 64;
    using TReplyFn = std::function<void(const app::TRemoteReply&)>;

    // The transport goes through the media controls' model, so that a script
    // drives the player the way the desktop's controls and the buttons do.
    TRemoteControl(TForm1& form, TMediaControl& media);
    ~TRemoteControl();
    TRemoteControl(const TRemoteControl&) = delete;
    TRemoteControl& operator=(const TRemoteControl&) = delete;

    // reply runs once the call was carried out, or at once when it is refused
    // or only reads (Status). It runs on the UI thread, and not at all when
    // this object goes first.
    void Submit(app::TRemoteCall call, TReplyFn reply);
    size_t Pending() const { return queue_.size(); }
    app::TPlayerStatus Status();

    // Before the window comes up for Raise: the desktop's activation token
    // (empty when the caller had none), for the front end to hand on.
    std::function<void(const std::string& token)> OnRaise;

private:
    struct TPending {
        app::TRemoteCall call;
        TReplyFn reply;
    };
    app::TRemoteReply run(const app::TRemoteCall& call);
    void schedule();

    TForm1& form_;
    TMediaControl& media_;
    std::deque<TPending> queue_;
    bool scheduled_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace ui
