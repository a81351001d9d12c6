// The small window that pops up at the lower right of the screen when a
// track starts: what plays, mirrored from the main window's labels, and its
// cover. It closes itself after seven seconds unless the pointer rests on it.
#pragma once

#include <string>

#include "kit/controls.h"
#include "kit/form.h"

namespace ui {

class TForm1;

// The desktop's own notification bubbles, for sessions where a window cannot
// place itself in a corner of the screen.
class TDesktopNotifier {
public:
    virtual ~TDesktopNotifier() = default;
    // Shows a bubble, replacing the one shown before; the cover may be null.
    virtual void Notify(const std::string& summary, const std::string& body, const TBitmapPtr& cover) = 0;
};

class TForm3 : public TForm {
public:
    TForm3(TApplication& app, TForm1& form1);

    TPanel PanelText{this, "PanelText"};
    TPanel PanelTextTop{&PanelText, "PanelTextTop"};
    TLabel LabelArtistTray{&PanelTextTop, "LabelArtistTray", "Artist"};
    TLabel LabelTitleTray{&PanelTextTop, "LabelTitleTray", "Title"};
    TLabel LabelYearTray{&PanelTextTop, "LabelYearTray", "Year"};
    TPanel PanelTextBottom{&PanelText, "PanelTextBottom"};
    TLabel LabelStereoTray{&PanelTextBottom, "LabelStereoTray", "Stereo"};
    TLabel LabelSizeTray{&PanelTextBottom, "LabelSizeTray", "0 b"};
    TLabel LabelHzTray{&PanelTextBottom, "LabelHzTray", "0 kHz"};
    TLabel LabelkbpsTray{&PanelTextBottom, "LabelkbpsTray", "0 kbps"};
    TPanel PanelPicture{this, "PanelPicture"};
    TImage ImageSubstrate{&PanelPicture, "ImageSubstrate"};
    TImage ImageTAGTray{&PanelPicture, "ImageTAGTray"};

    TTimer Timer1{this, "Timer1", 7000, false};  // closes the window
    TTimer Timer2{this, "Timer2", 100, false};   // keeps the labels current while shown

    void FormShow();
    void FormClose();
    // Copies the seven texts from the main window.
    void CopyLabels();
    void FormMouseEnter();
    void FormMouseLeave();
    // What a new track shows: the window, closed and shown again, or the
    // desktop's bubble when a notifier is set and windows cannot place
    // themselves.
    void Popup();
    // The track it showed has ended or another starts: the window closes and
    // a bubble no longer waits for its cover.
    void Withdraw();
    TDesktopNotifier* Notifier = nullptr;

private:
    void emptyLabels();
    void placeInCorner();
    void notifyDesktop();
    TForm1& form1_;
    bool bubbleWantsCover_ = false;  // the last bubble went out before its track's cover was decoded
};

}  // namespace ui
