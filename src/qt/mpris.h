// The media controls on the session bus: the MPRIS 2 object over
// ui::TMediaControl, and the launcher's progress signal.
#pragma once

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <string>
#include <vector>

namespace ui {
class TMediaControl;
}

namespace orvelin::qt {

class MprisService : public QDBusVirtualObject {
public:
    // desktopId: the desktop entry's name without ".desktop".
    MprisService(ui::TMediaControl& media, QString desktopId, std::function<void()> raise, std::function<void()> quit);
    ~MprisService() override;

    // Takes the player's name on the session bus (with ".instance<pid>" when
    // another has it); false without a session bus.
    bool start();
    QString busName() const { return busName_; }

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    QVariant property(const QString& interface, const QString& name) const;
    QVariantMap properties(const QString& interface) const;
    void propertiesChanged(const std::vector<std::string>& names);

    ui::TMediaControl& media_;
    QString desktopId_;
    std::function<void()> raise_, quit_;
    QDBusConnection bus_;
    QString busName_;
};

}  // namespace orvelin::qt
