#include "qt/desktopservices.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QUrl>

#include "qt/qtext.h"

namespace orvelin::qt {

namespace {
const QString kPortal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettings = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kColorScheme = QStringLiteral("color-scheme");

platform::TColorScheme schemeOf(QVariant v) {
    // Read wraps the value in one variant more than ReadOne does.
    while (v.canConvert<QDBusVariant>() && v.userType() == qMetaTypeId<QDBusVariant>())
        v = qvariant_cast<QDBusVariant>(v).variant();
    bool ok = false;
    uint scheme = v.toUInt(&ok);
    if (!ok) return platform::TColorScheme::csNoPreference;
    return scheme == 1   ? platform::TColorScheme::csPreferDark
           : scheme == 2 ? platform::TColorScheme::csPreferLight
                         : platform::TColorScheme::csNoPreference;
}
}  // namespace

PortalAppearance::PortalAppearance(QDBusConnection bus) : bus_(std::move(bus)) {
    bus_.connect(kPortal, kPortalPath, kSettings, QStringLiteral("SettingChanged"), this,
                 SLOT(settingChanged(QString, QString, QDBusVariant)));
}

platform::TColorScheme PortalAppearance::ColorScheme() {
    if (!bus_.isConnected()) return platform::TColorScheme::csNoPreference;
    QDBusMessage call = QDBusMessage::createMethodCall(kPortal, kPortalPath, kSettings, QStringLiteral("Read"));
    call << kAppearance << kColorScheme;
    // Asked at start and when the theme is chosen; a portal that does not
    // answer soon counts as no preference.
    QDBusMessage reply = bus_.call(call, QDBus::Block, 1000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return platform::TColorScheme::csNoPreference;
    return schemeOf(reply.arguments().first());
}

void PortalAppearance::settingChanged(const QString& ns, const QString& key, const QDBusVariant& value) {
    if (ns != kAppearance || key != kColorScheme || !OnChanged) return;
    OnChanged(schemeOf(value.variant()));
}

DesktopNotifier::DesktopNotifier(QString coverFile, QDBusConnection bus)
    : coverFile_(std::move(coverFile)), bus_(std::move(bus)) {}

void DesktopNotifier::Notify(const std::string& summary, const std::string& body, const ui::TBitmapPtr& cover) {
    if (!bus_.isConnected()) return;
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("orvelin"));
    hints.insert(QStringLiteral("transient"), true);
    if (cover && cover->Width > 0 && cover->Height > 0) {
        QImage image(reinterpret_cast<const uchar*>(cover->Pixels.data()), cover->Width, cover->Height,
                     cover->Width * 4, QImage::Format_ARGB32);
        QDir().mkpath(QFileInfo(coverFile_).absolutePath());
        if (image.save(coverFile_, "PNG"))
            hints.insert(QStringLiteral("image-path"), QUrl::fromLocalFile(coverFile_).toString());
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    call << QStringLiteral("Orvelin") << lastId_ << QStringLiteral("orvelin") << toQ(summary) << toQ(body)
         << QStringList() << hints << 7000;
    // Never waits: a missing or slow service only means no bubble.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [this, watcher] {
        QDBusPendingReply<uint> reply = *watcher;
        if (!reply.isError()) lastId_ = reply.value();
        watcher->deleteLater();
    });
}

}  // namespace orvelin::qt
