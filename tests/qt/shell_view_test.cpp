/*
 * Qt front-end tests that bring up the shown main window through the ShownWindow fixture and check
 * the general menu, the colour themes, the tray icon and the notification window. Each test calls
 * start() first and then works through f, the main form, and builder, its window builder. Each
 * test ends by closing f. The Notifying fixture also builds a notification form under a second
 * application object, hosted by its own QtFormHost. The ShownAt filter captures where that window
 * sits at the moment Qt shows it.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QMenu>
#include <QPalette>
#include <QScreen>
#include <QSystemTrayIcon>
#include <functional>
#include <optional>

#include "qt/services.h"
#include "qt/shownwindow.h"
#include "qt/themes.h"

namespace {

using Shown = testenv::ShownWindow;

TEST_F(Shown, TheMenuButtonOpensTheMainMenuRightAlignedUnderIt) {
    start();
    f->SpeedButton_GeneralMenu.OnClick();
    auto* menu = builder->window()->findChild<QMenu*>("PopupMenu_General");
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    // Six top-level entries, with the themes submenu first; that submenu holds five themes.
    ASSERT_EQ(menu->actions().size(), 6);
    QMenu* themes = menu->actions().front()->menu();
    ASSERT_NE(themes, nullptr);
    EXPECT_EQ(themes->actions().size(), 5);
    QWidget* button = builder->widgetOf(&f->SpeedButton_GeneralMenu);
    // This is the button's bottom-right corner in screen coordinates. The menu's top must sit
    // exactly on it and its right edge must not pass it, which is what right-aligned under the
    // button means here.
    QPoint corner = button->mapToGlobal(QPoint(button->width(), button->height()));
    EXPECT_EQ(menu->geometry().top(), corner.y());
    EXPECT_LE(menu->geometry().right(), corner.x());
    menu->hide();
    f->Close();
}

TEST_F(Shown, TheThemesChangeTheApplicationsColours) {
    start();
    // The theme clicks are checked through QApplication::palette, so the style binding is made on
    // the test application first.
    orvelin::qt::bindStyle(run->t.app);
    auto windowLightness = [] { return QApplication::palette().color(QPalette::Window).lightness(); };
    f->ThemeDark.Click();
    // Thresholds rather than exact colours, on Qt's 0–255 lightness scale: dark is under 80, sky
    // is over 180 with more blue than red, and light is over 200.
    EXPECT_LT(windowLightness(), 80);
    f->ThemeSky.Click();
    QColor sky = QApplication::palette().color(QPalette::Window);
    EXPECT_GT(sky.lightness(), 180);
    EXPECT_GT(sky.blue(), sky.red());
    f->ThemeLight.Click();
    EXPECT_GT(windowLightness(), 200);
    f->Close();
}

TEST_F(Shown, TheTrayIconIsShownWithItsMenuAndTheTitleAsItsHint) {
    // The option file is written before start() so the form finds TrayIcon=1 when it starts.
    env.dir.file("config/Orvelin Project/Orvelin/Config/Option.ini", "[Option]\r\nTrayIcon=1\r\n");
    start();
    auto* tray = builder->window()->findChild<QSystemTrayIcon*>("TrayIcon1");
    ASSERT_NE(tray, nullptr);
    EXPECT_TRUE(tray->isVisible());
    EXPECT_EQ(tray->toolTip().toStdString(), f->Caption());
    ASSERT_NE(tray->contextMenu(), nullptr);
    QList<QAction*> items = tray->contextMenu()->actions();
    // Thirteen items: the first is the disabled version caption and the last is the exit item.
    ASSERT_EQ(items.size(), 13);
    EXPECT_FALSE(items[0]->isEnabled());
    EXPECT_EQ(items[0]->text().toStdString(), f->Version.Caption());
    EXPECT_EQ(items.back()->text().toStdString(), "Выход");
    f->Close();
}

TEST_F(Shown, TheNotificationWindowIsAToolWindowOnTopThatStaysWhileThePointerRestsOnIt) {
    start();
    ui::TForm3& n = *run->program.Form3;
    // The notification form gets a widget of its own from a separate WindowBuilder.
    orvelin::qt::WindowBuilder nb(n);
    QWidget* w = nb.build();
    n.Show();
    // Lets the show take effect before the flags and size are checked.
    QApplication::processEvents();
    EXPECT_TRUE(w->windowFlags() & Qt::Tool);
    EXPECT_TRUE(w->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(w->size(), QSize(296, 130));
    // Entering the window must stop Timer1 and leaving must restart it, so the notification does
    // not time out while the pointer rests on it.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(w, &enter);
    EXPECT_FALSE(n.Timer1.Enabled());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(w, &leave);
    EXPECT_TRUE(n.Timer1.Enabled());
    n.Close();
    EXPECT_FALSE(w->isVisible());
    f->Close();
}

// Records where the window is at the moment it appears.
class ShownAt : public QObject {
public:
    // Only the first Show event is recorded; later shows leave it unchanged.
    std::optional<QPoint> at;
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Show && !at) at = static_cast<QWidget*>(o)->geometry().topLeft();
        // Returning false passes every event on, so the filter only observes.
        return false;
    }
};

// The notification as the program shows it, through the front end's own
// window host, over the shown main window.
struct Notifying : Shown {
    // Declared before app, which is constructed with a reference to it, so the host is destroyed
    // after the application.
    orvelin::qt::QtFormHost host;
    std::optional<ui::TApplication> app;
    std::optional<ui::TForm> standIn;  // this application's main form: closing the notification ends nothing
    std::optional<ui::TForm3> n;
    std::optional<orvelin::qt::WindowBuilder> nb;
    // Holds the main form's NotificationPicture hook as it was before n is made on f; TearDown
    // puts it back.
    std::function<void(const ui::TBitmapPtr&)> picture;
    QWidget* w = nullptr;

    void startNotifying() {
        start();
        app.emplace(run->t.dispatcher, run->t.dialogs, host);
        standIn.emplace(*app, "StandIn");
        picture = f->Hooks.NotificationPicture;
        n.emplace(*app, *f);
        nb.emplace(*n);
        w = nb->build();
        host.add(*n, *nb);
    }
    void TearDown() override {
        // A test that never called startNotifying has nothing to undo.
        if (!n) return;
        nb.reset();
        f->Hooks.NotificationPicture = picture;
        f->Close();
    }
};

TEST_F(Notifying, TheWindowAppearsInItsCorner) {
    startNotifying();
    ShownAt shown;
    w->installEventFilter(&shown);
    n->Popup();
    QApplication::processEvents();
    EXPECT_TRUE(w->isVisible());
    // Expected corner: 10 pixels from the right and 50 from the bottom of the primary screen. For
    // example, on 1024x768 with a 296x130 window the top-left is (718, 588).
    QRect screen = QGuiApplication::primaryScreen()->geometry();
    ASSERT_TRUE(shown.at);
    EXPECT_EQ(shown.at->x(), screen.width() - n->Width() - 10);
    EXPECT_EQ(shown.at->y(), screen.height() - n->Height() - 50);
}

// Qt's offscreen platform activates every window it shows, whatever the
// window asks; under X (ctest runs this on Xvfb) the window's own wishes count.
TEST_F(Notifying, TheWindowLeavesTheKeyboardWhereItWasOnX11) {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs X: QT_QPA_PLATFORM=xcb under Xvfb";
    startNotifying();
    QWidget* main = builder->window();
    main->activateWindow();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::activeWindow(), main);
    // Two pop-ups in a row; the second comes while the window is already visible, and it must not
    // take the keyboard either.
    for (int track = 0; track < 2; ++track) {
        n->Popup();
        QApplication::processEvents();
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(QApplication::activeWindow(), main) << "track " << track;
    }
}

}  // namespace
