// The tray icon as the way back to a window minimised into it.
#include "ui/tform1.h"
#include "ui/tform2.h"

namespace ui {

void TForm1::bindTray() {
    WindowState.observe([this](const TWindowState& state) {
        // Only into an icon the desktop shows: else nothing could bring the window back.
        if (state == TWindowState::wsMinimized && Form2 && Form2->TrayIconMinimize.Checked() && TrayIcon1.Visible() &&
            TrayIcon1.RefreshSystemTrayAvailable())
            Hide();
    });
    auto restore = [this] {
        Show();
        WindowState.set(TWindowState::wsNormal);
    };
    // Stopped, the icon's hint is the window's title (which carries the version).
    Caption.observe([this](const std::string& caption) {
        if (PlayState == 0) TrayIcon1.Hint.set(caption);
    });
    TrayIcon1.Hint.set(Caption());
    ShowMainWindowTryMenu.OnClick = restore;
    TrayIcon1.OnDblClick = restore;
}

}  // namespace ui
