// The desktop's settings portal (light or dark) and its notification
// service, over the session bus.
#pragma once

#include <QDBusConnection>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QObject>
#include <QString>
#include <optional>

#include "platform/appearance.h"
#include "ui/tform3.h"

namespace orvelin::qt {

// org.freedesktop.appearance color-scheme from the XDG desktop portal.
// The portal is asked once, from construction on, while the player starts;
// later answers come from its change signal.
class PortalAppearance : public QObject, public platform::Appearance {
    Q_OBJECT
public:
    explicit PortalAppearance(QDBusConnection bus = QDBusConnection::sessionBus());
    // The first call waits for the portal's answer, a second at most.
    platform::TColorScheme ColorScheme() override;

public slots:
    // Public: the bus connects only public slots and refuses others silently.
    void settingChanged(const QString& ns, const QString& key, const QDBusVariant& value);

private:
    QDBusConnection bus_;
    std::optional<QDBusPendingCall> asked_;
    platform::TColorScheme scheme_ = platform::TColorScheme::csNoPreference;
};

// org.freedesktop.Notifications: one bubble per track, each replacing the last.
class DesktopNotifier : public ui::TDesktopNotifier {
public:
    // desktopId: the desktop entry's name without ".desktop", also the icon's.
    // coverFile: where the cover is written for the service to read.
    DesktopNotifier(QString desktopId, QString coverFile, QDBusConnection bus = QDBusConnection::sessionBus());
    void Notify(const std::string& summary, const std::string& body, const ui::TBitmapPtr& cover) override;
    // The service's id of the bubble shown last; 0 until it answers.
    uint BubbleId() const { return lastId_; }

private:
    QString desktopId_;
    QString coverFile_;
    QDBusConnection bus_;
    uint lastId_ = 0;
};

}  // namespace orvelin::qt
