// The desktop's services as peers on a private session bus: the notification
// bubble and the settings portal.
#include "qt/desktopservices.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVirtualObject>
#include <QEventLoop>
#include <QImage>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <atomic>
#include <memory>
#include <optional>

#include "qt/privatebus.h"
#include "support/tempdir.h"

namespace {

// Records each Notify and answers with the bubble's id, as a notification
// daemon does.
class FakeNotifications : public QDBusVirtualObject {
public:
    QList<QDBusMessage> calls;
    QEventLoop arrived;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() != "Notify") return false;
        calls << message;
        connection.send(message.createReply(QVariant::fromValue(uint(41))));
        arrived.quit();
        return true;
    }
    QString introspect(const QString&) const override { return {}; }
};

// Runs the loop until it is quit; a message that never comes fails the test
// instead of holding the run up.
void awaitQuit(QEventLoop& loop) {
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, [&loop] {
        ADD_FAILURE() << "nothing arrived";
        loop.quit();
    });
    guard.start(30000);
    loop.exec();
}

QVariantMap hintsOf(const QDBusMessage& call) { return qdbus_cast<QVariantMap>(call.arguments().value(6)); }

TEST(Desktop, TheBubbleNamesThePlayerAndCarriesTheCover) {
    testenv::PrivateBus bus;
    ASSERT_TRUE(bus.started()) << "dbus-daemon did not start";
    QDBusConnection serviceSide = bus.connect("notifications");
    FakeNotifications service;
    ASSERT_TRUE(serviceSide.registerVirtualObject("/org/freedesktop/Notifications", &service));
    ASSERT_TRUE(serviceSide.registerService("org.freedesktop.Notifications"));

    testenv::TempDir dir;
    const QString coverFile = QString::fromStdString(dir.path) + "cache/orvelin/notification-cover.png";
    orvelin::qt::DesktopNotifier notifier("org.orvelin.Orvelin", coverFile, bus.connect("player"));
    auto cover = std::make_shared<ui::TBitmap>(3, 2, 0xFF112233u);
    cover->at(0, 0) = 0xFFAABBCCu;  // the corner shows the rows are not turned
    notifier.Notify("Artist - Title", "2001", cover);
    awaitQuit(service.arrived);
    ASSERT_EQ(service.calls.size(), 1);
    QList<QVariant> args = service.calls[0].arguments();
    ASSERT_EQ(args.size(), 8);
    EXPECT_EQ(args[0].toString(), "Orvelin");
    EXPECT_EQ(args[1].toUInt(), 0u);
    // The installed icon and desktop entry: the desktop shows whose bubble it is.
    EXPECT_EQ(args[2].toString(), "org.orvelin.Orvelin");
    EXPECT_EQ(args[3].toString(), "Artist - Title");
    EXPECT_EQ(args[4].toString(), "2001");
    EXPECT_EQ(args[7].toInt(), 7000);
    QVariantMap hints = hintsOf(service.calls[0]);
    EXPECT_EQ(hints.value("desktop-entry").toString(), "org.orvelin.Orvelin");
    QUrl image(hints.value("image-path").toString());
    ASSERT_TRUE(image.isLocalFile()) << image.toString().toStdString();
    EXPECT_EQ(image.toLocalFile(), coverFile);
    QImage written(image.toLocalFile());
    ASSERT_EQ(written.size(), QSize(3, 2));
    EXPECT_EQ(written.pixel(0, 0), 0xFFAABBCCu);
    EXPECT_EQ(written.pixel(2, 1), 0xFF112233u);

    // The next track's bubble replaces this one, once the service said which it is.
    while (notifier.BubbleId() == 0) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    EXPECT_EQ(notifier.BubbleId(), 41u);
    notifier.Notify("Other", "", nullptr);
    awaitQuit(service.arrived);
    ASSERT_EQ(service.calls.size(), 2);
    EXPECT_EQ(service.calls[1].arguments()[1].toUInt(), 41u);
    EXPECT_FALSE(hintsOf(service.calls[1]).contains("image-path"));
}

// The settings portal, answering Read from a thread of its own: the player
// waits for the first answer.
class FakePortal : public QDBusVirtualObject {
public:
    std::atomic<int> reads{0};
    uint scheme = 1;  // prefer dark
    bool answers = true;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() != "Read") return false;
        ++reads;
        if (!answers) return true;
        if (message.arguments().value(0).toString() != "org.freedesktop.appearance" ||
            message.arguments().value(1).toString() != "color-scheme") {
            connection.send(message.createErrorReply("org.freedesktop.portal.Error.NotFound", "no such key"));
            return true;
        }
        // Read's value comes wrapped in one variant more than the setting's own.
        QDBusVariant inner(QVariant::fromValue(scheme));
        connection.send(message.createReply(QVariant::fromValue(QDBusVariant(QVariant::fromValue(inner)))));
        return true;
    }
    QString introspect(const QString&) const override { return {}; }
};

// The portal on the bus, in its own thread.
struct Portal : ::testing::Test {
    testenv::PrivateBus bus;
    QThread thread;
    FakePortal portal;
    QDBusConnection portalSide{QString()};
    void SetUp() override {
        ASSERT_TRUE(bus.started()) << "dbus-daemon did not start";
        portal.moveToThread(&thread);
        thread.start();
        portalSide = bus.connect("portal");
        ASSERT_TRUE(portalSide.registerVirtualObject("/org/freedesktop/portal/desktop", &portal));
        ASSERT_TRUE(portalSide.registerService("org.freedesktop.portal.Desktop"));
    }
    void TearDown() override {
        thread.quit();
        thread.wait();
    }
};

TEST_F(Portal, IsAskedOnceAndItsChangesFollowed) {
    orvelin::qt::PortalAppearance appearance(bus.connect("player"));
    EXPECT_EQ(appearance.ColorScheme(), platform::TColorScheme::csPreferDark);
    EXPECT_EQ(appearance.ColorScheme(), platform::TColorScheme::csPreferDark);
    EXPECT_EQ(portal.reads, 1);

    // The user switches to light: told at once, and the next question needs no call.
    QEventLoop changed;
    std::optional<platform::TColorScheme> told;
    appearance.OnChanged = [&](platform::TColorScheme s) {
        told = s;
        changed.quit();
    };
    QDBusMessage signal = QDBusMessage::createSignal("/org/freedesktop/portal/desktop",
                                                     "org.freedesktop.portal.Settings", "SettingChanged");
    signal << "org.freedesktop.appearance"
           << "color-scheme" << QVariant::fromValue(QDBusVariant(uint(2)));
    ASSERT_TRUE(portalSide.send(signal));
    awaitQuit(changed);
    EXPECT_EQ(told, platform::TColorScheme::csPreferLight);
    EXPECT_EQ(appearance.ColorScheme(), platform::TColorScheme::csPreferLight);
    EXPECT_EQ(portal.reads, 1);
}

// A portal that never answers holds the start up for a second, once.
TEST_F(Portal, ThatNeverAnswersCountsAsNoPreference) {
    portal.answers = false;
    orvelin::qt::PortalAppearance appearance(bus.connect("player"));
    EXPECT_EQ(appearance.ColorScheme(), platform::TColorScheme::csNoPreference);
    EXPECT_EQ(appearance.ColorScheme(), platform::TColorScheme::csNoPreference);
    EXPECT_EQ(portal.reads, 1);
}

TEST(Desktop, WithoutAPortalThereIsNoPreference) {
    testenv::PrivateBus bus;
    ASSERT_TRUE(bus.started()) << "dbus-daemon did not start";
    orvelin::qt::PortalAppearance appearance(bus.connect("player"));
    EXPECT_EQ(appearance.ColorScheme(), platform::TColorScheme::csNoPreference);
}

}  // namespace
