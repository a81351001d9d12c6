/*
 * A small window that stays on top and shows the main window's track texts and cover near the
 * bottom-right corner of the screen. Popup either shows it or, when a Notifier is set and the
 * desktop does not place windows itself, sends those texts as a desktop notification. While it is
 * visible, Timer2 copies the main window's captions, and Timer1 closes the window. The mouse over
 * it stops the closing and makes it opaque; leaving starts the closing again. Covers arrive
 * through the main window's NotificationPicture hook: they replace the placeholder and may send
 * the notification again.
 */
#include "ui/tform3.h"

#include "image/pictures.h"
#include "ui/tform1.h"

namespace ui {

TForm3::TForm3(TApplication& app, TForm1& form1) : TForm(app, "Form3"), form1_(form1) {
    Caption.set("File info");
    // The window only ever shows the main window's texts.
    TranslateCaption = false;
    TranslateComponents = false;
    SetBounds(0, 0, 296, 130);
    ClientWidth.set(296);
    ClientHeight.set(130);
    // The design's minimum is the client area inside a frame the desktop draws here.
    MinWidth.set(296);
    MinHeight.set(130);
    BorderStyle.set(TFormBorderStyle::bsSizeToolWin);
    FormStyle.set(TFormStyle::fsStayOnTop);
    ActivateOnShow = false;

    // The 120-pixel images sit 5 pixels inside the 130-wide panel on each side.
    PanelPicture.Align.set(TAlign::alRight);
    PanelPicture.Width.set(130);
    for (TImage* image : {&ImageSubstrate, &ImageTAGTray}) {
        image->SetBounds(5, 5, 120, 120);
        image->Center.set(true);
        image->Proportional.set(true);
        image->Stretch.set(true);
    }
    image::ShowResourcePicture(ImageSubstrate, image::TResourcePicture::rpCoverPlaceholder, false);
    // The placeholder shows only while no cover is set.
    ImageTAGTray.Picture.observe([this](const TBitmapPtr& cover) { ImageSubstrate.Visible.set(!cover); });

    PanelText.Align.set(TAlign::alClient);
    PanelTextTop.Align.set(TAlign::alTop);
    // 72 is three 24-pixel labels. The bottom panel's 56 is four 14-pixel labels.
    PanelTextTop.Height.set(72);
    for (TLabel* l : {&LabelArtistTray, &LabelTitleTray, &LabelYearTray}) {
        l->Align.set(TAlign::alTop);
        l->Height.set(24);
        l->Alignment.set(TAlignment::taCenter);
        l->WordWrap.set(true);
    }
    PanelTextBottom.Align.set(TAlign::alBottom);
    PanelTextBottom.Height.set(56);
    for (TLabel* l : {&LabelStereoTray, &LabelSizeTray, &LabelHzTray, &LabelkbpsTray}) {
        l->Align.set(TAlign::alTop);
        l->Height.set(14);
        l->Alignment.set(TAlignment::taCenter);
    }

    OnShow = [this] { FormShow(); };
    OnClose = [this] { FormClose(); };
    OnMouseEnter = [this] { FormMouseEnter(); };
    OnMouseLeave = [this] { FormMouseLeave(); };
    Timer1.OnTimer = [this] { Close(); };
    Timer2.OnTimer = [this] { CopyLabels(); };
    // A hidden window has nothing to refresh: an idle player does not wake for it.
    Visible.observe([this](const bool& shown) { Timer2.Enabled.set(shown); });
    form1.Hooks.NotificationPicture = [this](const TBitmapPtr& cover) {
        ImageTAGTray.Picture.set(cover);
        // The cover is decoded after the sound starts: the bubble is sent again with it.
        if (cover && bubbleWantsCover_) notifyDesktop();
    };
}

void TForm3::emptyLabels() {
    for (TLabel* l : {&LabelArtistTray, &LabelTitleTray, &LabelYearTray, &LabelStereoTray, &LabelSizeTray, &LabelHzTray,
                      &LabelkbpsTray})
        l->Caption.set("");
}

// Copies seven captions from the main window. It runs at each showing and on every tick of Timer2.
void TForm3::CopyLabels() {
    LabelArtistTray.Caption.set(form1_.Label_Artist.Caption());
    LabelTitleTray.Caption.set(form1_.Label_Title.Caption());
    LabelYearTray.Caption.set(form1_.Label_Year.Caption());
    LabelStereoTray.Caption.set(form1_.Label_Stereo.Caption());
    LabelSizeTray.Caption.set(form1_.SizeCaption.Caption());
    LabelHzTray.Caption.set(form1_.HzCaption.Caption());
    LabelkbpsTray.Caption.set(form1_.kbpsCaption.Caption());
}

void TForm3::FormShow() {
    Timer1.Enabled.set(false);  // a fresh seven seconds
    Timer1.Enabled.set(true);
    // Slightly translucent; the mouse over the window makes it fully opaque (255).
    AlphaBlendValue.set(210);
    emptyLabels();
    placeInCorner();
    CopyLabels();
}

// Keeps a 10-pixel gap on the right and 50 pixels at the bottom. For example, a 1920×1080 screen
// at 0,0 with a 296×130 window gives Left 1614 and Top 900. An empty screen rect leaves the window
// where it is.
void TForm3::placeInCorner() {
    TRect screen = Application().host().ScreenRect();
    if (screen.Width <= 0 || screen.Height <= 0) return;
    Left.set(screen.Left + screen.Width - Width() - 10);
    Top.set(screen.Top + screen.Height - Height() - 50);
}

void TForm3::Popup() {
    if (Notifier && !Application().host().WindowsPlaceThemselves()) {
        // A cover decoded later sends the notification again with the picture.
        bubbleWantsCover_ = true;
        notifyDesktop();
        return;
    }
    // Closing first means the window is moved while hidden. Show then runs FormShow afresh.
    Close();
    // Placed while hidden: it appears in its corner, never first where the
    // desktop would put it.
    placeInCorner();
    Show();
}

void TForm3::Withdraw() {
    // A cover that comes later belongs to a track the bubble no longer shows.
    bubbleWantsCover_ = false;
    if (Visible()) Close();
}

void TForm3::notifyDesktop() {
    const std::string& artist = form1_.Label_Artist.Caption();
    const std::string& title = form1_.Label_Title.Caption();
    // Gives "artist - title" only when both are known; otherwise whichever one there is. The body
    // is the year, then a new line, then the technical captions joined by commas.
    std::string summary = artist.empty() || title.empty() ? artist + title : artist + " - " + title;
    std::string body = form1_.Label_Year.Caption();
    std::string technical;
    for (const TLabel* l : {&form1_.Label_Stereo, &form1_.SizeCaption, &form1_.HzCaption, &form1_.kbpsCaption})
        if (!l->Caption().empty()) technical += (technical.empty() ? "" : ", ") + l->Caption();
    if (!technical.empty()) body += (body.empty() ? "" : "\n") + technical;
    const TBitmapPtr& cover = ImageTAGTray.Picture();
    // Once a notification has carried a cover, the hook sends no further one.
    if (cover) bubbleWantsCover_ = false;
    Notifier->Notify(summary, body, cover);
}

void TForm3::FormClose() {
    emptyLabels();
    Timer1.Enabled.set(false);
}

void TForm3::FormMouseEnter() {
    Timer1.Enabled.set(false);
    AlphaBlendValue.set(255);
}

void TForm3::FormMouseLeave() {
    // A leave that arrives after closing must not restart the closing timer for a hidden window.
    if (!Visible()) return;
    Timer1.Enabled.set(false);
    Timer1.Enabled.set(true);
    AlphaBlendValue.set(210);
}

}  // namespace ui
