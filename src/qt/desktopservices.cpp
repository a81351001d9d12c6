#include "qt/desktopservices.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QSaveFile>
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
    if (!bus_.isConnected()) return;
    // The bus looks the slot's argument types up by name; until something
    // registers QDBusVariant, the connection is refused without a word.
    qRegisterMetaType<QDBusVariant>();
    bus_.connect(kPortal, kPortalPath, kSettings, QStringLiteral("SettingChanged"), this,
                 SLOT(settingChanged(QString, QString, QDBusVariant)));
    // Asked now, answered while the windows are built; a portal that is
    // started on demand does not hold the start up twice.
    QDBusMessage call = QDBusMessage::createMethodCall(kPortal, kPortalPath, kSettings, QStringLiteral("Read"));
    call << kAppearance << kColorScheme;
    asked_ = bus_.asyncCall(call, 1000);
}

platform::TColorScheme PortalAppearance::ColorScheme() {
    if (asked_) {
        // No answer within the limit (or an error) counts as no preference.
        asked_->waitForFinished();
        QDBusMessage reply = asked_->reply();
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            scheme_ = schemeOf(reply.arguments().first());
        asked_.reset();
    }
    return scheme_;
}

void PortalAppearance::settingChanged(const QString& ns, const QString& key, const QDBusVariant& value) {
    if (ns != kAppearance || key != kColorScheme) return;
    // A change that overtakes the first answer is the newer one.
    asked_.reset();
    scheme_ = schemeOf(value.variant());
    if (OnChanged) OnChanged(scheme_);
}

DesktopNotifier::DesktopNotifier(QString desktopId, QString coverFile, QDBusConnection bus)
    : desktopId_(std::move(desktopId)), coverFile_(std::move(coverFile)), bus_(std::move(bus)) {}

void DesktopNotifier::Notify(const std::string& summary, const std::string& body, const ui::TBitmapPtr& cover) {
    if (!bus_.isConnected()) return;
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), desktopId_);
    hints.insert(QStringLiteral("transient"), true);
    if (cover && cover->Width > 0 && cover->Height > 0) {
        QImage image(reinterpret_cast<const uchar*>(cover->Pixels.data()), cover->Width, cover->Height,
                     cover->Width * 4, QImage::Format_ARGB32);
        QDir().mkpath(QFileInfo(coverFile_).absolutePath());
        // Replaced whole: the service may still be reading the last track's.
        QSaveFile file(coverFile_);
        if (file.open(QIODevice::WriteOnly) && image.save(&file, "PNG") && file.commit())
            hints.insert(QStringLiteral("image-path"), QUrl::fromLocalFile(coverFile_).toString());
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    call << QStringLiteral("Orvelin") << lastId_ << desktopId_ << toQ(summary) << toQ(body) << QStringList() << hints
         << 7000;
    // Never waits: a missing or slow service only means no bubble.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [this, watcher] {
        QDBusPendingReply<uint> reply = *watcher;
        if (!reply.isError()) lastId_ = reply.value();
        watcher->deleteLater();
    });
}

}  // namespace orvelin::qt
