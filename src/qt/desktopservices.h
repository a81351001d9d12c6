// The desktop's settings portal (light or dark) and its notification
// service, over the session bus.
#pragma once

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <QString>

#include "platform/appearance.h"
#include "ui/tform3.h"

namespace orvelin::qt {

// org.freedesktop.appearance color-scheme from the XDG desktop portal.
class PortalAppearance : public QObject, public platform::Appearance {
    Q_OBJECT
public:
    explicit PortalAppearance(QDBusConnection bus = QDBusConnection::sessionBus());
    platform::TColorScheme ColorScheme() override;

private slots:
    void settingChanged(const QString& ns, const QString& key, const QDBusVariant& value);

private:
    QDBusConnection bus_;
};

// org.freedesktop.Notifications: one bubble per track, each replacing the last.
class DesktopNotifier : public ui::TDesktopNotifier {
public:
    // coverFile: where the cover is written for the service to read.
    DesktopNotifier(QString coverFile, QDBusConnection bus = QDBusConnection::sessionBus());
    void Notify(const std::string& summary, const std::string& body, const ui::TBitmapPtr& cover) override;

private:
    QString coverFile_;
    QDBusConnection bus_;
    uint lastId_ = 0;
};

}  // namespace orvelin::qt
