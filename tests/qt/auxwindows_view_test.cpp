// The small windows and the desktop services as the front end builds them:
// the manager's list in columns, the URL window's frame, the tag editor's
// pages and fields, keys typed into the search box, the clipboard, and the
// file manager asked over a private bus.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QEventLoop>
#include <QHeaderView>
#include <QLineEdit>
#include <QMimeData>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <memory>

#include "qt/privatebus.h"
#include "qt/services.h"
#include "qt/shownwindow.h"
#include "qt/windowbuilder.h"
#include "ui/tform7.h"

using namespace ui;
using orvelin::qt::WindowBuilder;

namespace {

// Extends the shown main window with a second WindowBuilder for one auxiliary form. show() builds
// that form's widgets, shows the form, and runs pending events so the window is really up before
// the caller looks at it. It returns the top-level widget.
struct AuxView : testenv::ShownWindow {
    std::unique_ptr<WindowBuilder> other;  // gone before the windows
    void TearDown() override { other.reset(); }
    QWidget* show(TForm& form) {
        other = std::make_unique<WindowBuilder>(form);
        other->build();
        form.Show();
        QApplication::processEvents();
        return other->window();
    }
};

// The playlist file is written before start() so the manager finds it next to default.m3u, which
// gives two rows. Its long name is there to test that the name column widens to fit.
TEST_F(AuxView, TheManagerListsFilesInColumnsThatFitTheirLimits) {
    env.dir.file("config/Orvelin Project/Orvelin/Playlist/A playlist with a rather long name.m3u", "#EXTM3U\r\n");
    start();
    TForm9& w = *run->program.Form9;
    show(w);
    auto* list = other->widgetAs<QTreeWidget>(w.ListViewPLManager);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->columnCount(), 4);
    EXPECT_EQ(list->headerItem()->text(0), "Имя");
    EXPECT_EQ(list->headerItem()->text(3), "Файл");
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->topLevelItem(0)->text(0), "A playlist with a rather long name.m3u");
    EXPECT_EQ(list->topLevelItem(1)->text(3).toStdString(), env.playlistDir() + "default.m3u");
    // The width is measured in the list's own font, so a column cut short at a fixed size would
    // fail here.
    EXPECT_GE(list->columnWidth(0), list->fontMetrics().horizontalAdvance("A playlist with a rather long name.m3u"));
    EXPECT_LE(list->columnWidth(1), 70);
    EXPECT_GE(list->columnWidth(2), 120);
    EXPECT_EQ(list->topLevelItem(0)->textAlignment(1) & Qt::AlignRight, Qt::AlignRight);

    // Selection runs both ways: setting the Qt item moves the form's ItemIndex, and setting
    // ItemIndex moves the Qt item.
    list->setCurrentItem(list->topLevelItem(1));  // as a click does
    EXPECT_EQ(w.ListViewPLManager.ItemIndex(), 1);
    w.ListViewPLManager.ItemIndex.set(0);
    EXPECT_EQ(list->currentItem(), list->topLevelItem(0));
    w.Close();
}

// Equal minimum and maximum sizes leave the URL window no room to be resized, and the size is
// checked to the pixel.
TEST_F(AuxView, TheURLWindowStaysOnTopWithAFixedSize) {
    start();
    QWidget* window = show(*run->program.Form6);
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_EQ(window->size(), QSize(379, 151));
    run->program.Form6->Close();
    // Close() on the form must also hide the built widget, not just mark the form closed.
    EXPECT_FALSE(window->isVisible());
}

// Shift+H is a grid command, so the same key is sent twice. In the search box it must only type
// text; on the grid it must open the question.
TEST_F(AuxView, KeysTypedIntoTheSearchBoxAreTextNotCommands) {
    start();
    auto* search = builder->widgetAs<QLineEdit>(f->SearchBox1);
    ASSERT_NE(search, nullptr);
    search->setFocus();
    QTest::sendKeyEvent(QTest::Click, search, Qt::Key_H, "H", Qt::ShiftModifier);  // "clear the history" on the grid
    // The cursor sits after the typed H, so Delete removes nothing and the box still reads "H".
    // Had the key been taken as a command, the text or the dialog list would show it.
    QTest::keyClick(search, Qt::Key_Delete);
    EXPECT_EQ(f->SearchBox1.Text(), "H");
    EXPECT_TRUE(run->t.dialogs.calls.empty());

    // Same key, grid focused: exactly one dialog, and it asks the clean-history question. This
    // shows the silence above comes from focus and not from a dead shortcut.
    grid()->setFocus();
    QTest::keyClick(grid(), Qt::Key_H, Qt::ShiftModifier);
    ASSERT_EQ(run->t.dialogs.calls.size(), 1u);
    EXPECT_EQ(run->t.dialogs.calls[0].text, f->LangQuestionCleanStori.Caption());
}

// The MP3 is 4096 zero bytes, so it has no tag at all. The playlist and Option.ini load it as row
// 0. The editor is opened the way a user does it, through the playlist's file-info menu, so the
// builder is made first and show() is not used.
TEST_F(AuxView, TheTagEditorShowsThePagesOfTheFileAndItsFields) {
    // No tag at all: the fields are empty, the pages still those of an MP3 file.
    const std::string mp3 = env.dir.file("music/a.mp3", std::string(4096, '\0'));
    env.dir.file("config/Orvelin Project/Orvelin/Playlist/default.m3u", "#EXTM3U\n#EXTINF:1,a\n" + mp3 + "\n");
    env.dir.file("config/Orvelin Project/Orvelin/Config/Option.ini", "[Option]\r\nPlaylist=default\r\n");
    start();
    TForm7& w = *run->program.Form7;
    other = std::make_unique<WindowBuilder>(w);
    other->build();
    f->StringGrid1.SetRow(0);
    f->FileInfoPLMenu.Click();
    QApplication::processEvents();
    QWidget* window = other->window();
    ASSERT_TRUE(window->isVisible());
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);

    auto* tabs = other->widgetAs<QTabWidget>(w.PageControlTags);
    ASSERT_NE(tabs, nullptr);
    // Three pages exist, but for an MP3 only the first two are visible, and the first is current.
    ASSERT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->tabText(0), "ID3v2 and ID3v1");
    EXPECT_EQ(tabs->tabText(1), "APE");
    EXPECT_TRUE(tabs->isTabVisible(0));
    EXPECT_TRUE(tabs->isTabVisible(1));
    EXPECT_FALSE(tabs->isTabVisible(2));
    EXPECT_EQ(tabs->currentIndex(), 0);
    auto* path = other->widgetAs<QLineEdit>(w.EditFilePathTag);
    ASSERT_NE(path, nullptr);
    EXPECT_TRUE(path->isReadOnly());
    EXPECT_EQ(path->text().toStdString(), mp3);
    auto* title = other->widgetAs<QLineEdit>(w.EditTitleID3v2Tag);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->placeholderText(), "Название");
    // Each of the three genre boxes takes free text and offers 148 entries, 24 at a time.
    for (TComboBox* genre : {&w.ComboboxGenreID3v2Tag, &w.ComboboxGenreAPETag, &w.ComboboxGenreOtherTag}) {
        auto* box = other->widgetAs<QComboBox>(*genre);
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->isEditable());
        ASSERT_NE(box->lineEdit(), nullptr);
        EXPECT_EQ(box->lineEdit()->placeholderText(), "Жанр");
        EXPECT_EQ(box->maxVisibleItems(), 24);
        EXPECT_EQ(box->count(), 148);
    }
    EXPECT_TRUE(other->widgetOf(&w.ButtonCopyTag)->isVisible());

    // The APE page's empty box lets its placeholder show.
    tabs->setCurrentIndex(1);
    // Runs the tab change through the event loop so the form's ShownPage has caught up before it
    // is read.
    QApplication::processEvents();
    EXPECT_EQ(w.ShownPage(), TForm7::pgAPE);
    EXPECT_TRUE(other->widgetOf(&w.ImageAPEPlaceholder)->isVisible());

    // Escape on the window closes the editor: the form stops showing and its widget is hidden.
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_FALSE(w.Showing());
    EXPECT_FALSE(window->isVisible());
}

// The file name holds Cyrillic letters and a space. This checks that the clipboard carries the
// encoded URL in the uri-list and GNOME forms, and that urls() decodes it back to the same path.
TEST(Desktop, AFileOnTheClipboardPastesAsTheFileItself) {
    testenv::TempDir dir;
    std::string file = dir.file("Мой трек 1.mp3", "x");
    orvelin::qt::QtDesktop desktop;
    ASSERT_TRUE(desktop.CopyFilesToClipboard({file}));
    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    QString url = QUrl::fromLocalFile(QString::fromStdString(file)).toEncoded();
    EXPECT_EQ(QString::fromUtf8(data->data("text/uri-list")).trimmed(), url);
    EXPECT_EQ(QString::fromUtf8(data->data("x-special/gnome-copied-files")), "copy\n" + url);
    EXPECT_EQ(data->urls().value(0).toLocalFile().toStdString(), file);
}

// A file manager on a private session bus that records what it was asked.
class FakeFileManager : public QDBusVirtualObject {
public:
    // The last message received, and a loop the test waits on that is quit when a message comes
    // in.
    QDBusMessage asked;
    QEventLoop arrived;
    // Replies before quitting so the player's call completes, then lets the waiting test go on.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        asked = message;
        connection.send(message.createReply());
        arrived.quit();
        return true;
    }
    QString introspect(const QString&) const override { return {}; }
};

// The fake service and the player each get their own connection on the private bus, as two peers
// would on a desktop.
TEST(Desktop, TheFileManagerIsAskedToShowTheFileOverTheSessionBus) {
    testenv::PrivateBus bus;
    ASSERT_TRUE(bus.started()) << "dbus-daemon did not start";
    QDBusConnection managerSide = bus.connect("file-manager");
    ASSERT_TRUE(managerSide.isConnected());
    FakeFileManager manager;
    ASSERT_TRUE(managerSide.registerVirtualObject("/org/freedesktop/FileManager1", &manager));
    ASSERT_TRUE(managerSide.registerService("org.freedesktop.FileManager1"));

    testenv::TempDir dir;
    std::string file = dir.file("a song.mp3", "x");
    orvelin::qt::QtDesktop desktop(bus.connect("player"));
    ASSERT_TRUE(desktop.ShowInFileManager(file));
    // Blocks until handleMessage quits the loop, that is, until ShowItems has reached the service.
    manager.arrived.exec();
    EXPECT_EQ(manager.asked.interface(), "org.freedesktop.FileManager1");
    EXPECT_EQ(manager.asked.member(), "ShowItems");
    ASSERT_EQ(manager.asked.arguments().size(), 2);
    // ShowItems takes a list of file URLs and a startup id; here the list holds just this file and
    // the id is empty.
    EXPECT_EQ(manager.asked.arguments()[0].toStringList(),
              QStringList{QUrl::fromLocalFile(QString::fromStdString(file)).toString()});
    EXPECT_EQ(manager.asked.arguments()[1].toString(), "");
}

}  // namespace
