// Carries the bus's calls to ui::TMediaControl and its announcements back;
// the answers themselves are the model's.
#include "qt/mpris.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QStringList>

#include "player/mediafiles.h"
#include "ui/mediacontrol.h"

namespace orvelin::qt {

namespace {
// The object path the player's object is registered at and that every signal here, except the
// launcher's, is sent from.
const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kRoot = QStringLiteral("org.mpris.MediaPlayer2");
const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kLauncher = QStringLiteral("com.canonical.Unity.LauncherEntry");

// Handed out unchanged by introspect; the names here must match the lists in properties and the
// checks in property and handleMessage, or the bus would advertise what the object cannot answer.
const char kIntrospection[] = R"(  <interface name="org.mpris.MediaPlayer2">
    <method name="Raise"/>
    <method name="Quit"/>
    <property name="CanQuit" type="b" access="read"/>
    <property name="CanRaise" type="b" access="read"/>
    <property name="HasTrackList" type="b" access="read"/>
    <property name="Identity" type="s" access="read"/>
    <property name="DesktopEntry" type="s" access="read"/>
    <property name="SupportedUriSchemes" type="as" access="read"/>
    <property name="SupportedMimeTypes" type="as" access="read"/>
  </interface>
  <interface name="org.mpris.MediaPlayer2.Player">
    <method name="Next"/>
    <method name="Previous"/>
    <method name="Pause"/>
    <method name="PlayPause"/>
    <method name="Stop"/>
    <method name="Play"/>
    <method name="Seek"><arg name="Offset" type="x" direction="in"/></method>
    <method name="SetPosition">
      <arg name="TrackId" type="o" direction="in"/>
      <arg name="Position" type="x" direction="in"/>
    </method>
    <method name="OpenUri"><arg name="Uri" type="s" direction="in"/></method>
    <signal name="Seeked"><arg name="Position" type="x"/></signal>
    <property name="PlaybackStatus" type="s" access="read"/>
    <property name="Rate" type="d" access="readwrite"/>
    <property name="Metadata" type="a{sv}" access="read"/>
    <property name="Volume" type="d" access="readwrite"/>
    <property name="Position" type="x" access="read"/>
    <property name="MinimumRate" type="d" access="read"/>
    <property name="MaximumRate" type="d" access="read"/>
    <property name="CanGoNext" type="b" access="read"/>
    <property name="CanGoPrevious" type="b" access="read"/>
    <property name="CanPlay" type="b" access="read"/>
    <property name="CanPause" type="b" access="read"/>
    <property name="CanSeek" type="b" access="read"/>
    <property name="CanControl" type="b" access="read"/>
  </interface>
)";

// Converts each text in order; an empty vector gives an empty list.
QStringList toQList(const std::vector<std::string>& texts) {
    QStringList list;
    for (const std::string& t : texts) list << QString::fromStdString(t);
    return list;
}

// The types the desktop entry offers the player for.
QStringList mimeTypes() { return toQList(player::OpenableMimeTypes()); }
}  // namespace

// Hooks the model's three announcement callbacks to this object at construction, so the model can
// reach the bus even before start; until start succeeds, sends on an unconnected bus go nowhere.
MprisService::MprisService(ui::TMediaControl& media, QString desktopId, std::function<void()> raise,
                           std::function<void()> quit)
    : media_(media), desktopId_(std::move(desktopId)), raise_(std::move(raise)), quit_(std::move(quit)),
      bus_(QDBusConnection::sessionBus()) {
    // The model names which Player properties changed; their current values are read back through
    // property.
    media_.OnPropertiesChanged = [this](const std::vector<std::string>& names) { propertiesChanged(names); };
    // Position travels as a 64-bit signed integer, matching the "x" type the introspection gives
    // for Seeked.
    media_.OnSeeked = [this](int64_t position) {
        QDBusMessage signal = QDBusMessage::createSignal(kPath, kPlayer, QStringLiteral("Seeked"));
        signal << static_cast<qlonglong>(position);
        bus_.send(signal);
    };
    // Sent from its own object path, not kPath, and is built for every change the model reports.
    media_.OnLauncherChanged = [this](const ui::TLauncherProgress& launcher) {
        QDBusMessage signal =
            QDBusMessage::createSignal(QStringLiteral("/org/orvelin/launcher"), kLauncher, QStringLiteral("Update"));
        signal << QStringLiteral("application://%1.desktop").arg(desktopId_)
               << QVariantMap{{QStringLiteral("progress"), launcher.Progress},
                              {QStringLiteral("progress-visible"), launcher.Visible}};
        bus_.send(signal);
    };
}

// The callbacks capture this, so they are cleared first, before the model can call into a
// destroyed object. Unregistering happens only when start succeeded, since only then is busName_
// set.
MprisService::~MprisService() {
    media_.OnPropertiesChanged = nullptr;
    media_.OnSeeked = nullptr;
    media_.OnLauncherChanged = nullptr;
    if (!busName_.isEmpty()) {
        bus_.unregisterObject(kPath);
        bus_.unregisterService(busName_);
    }
}

// Registers the object before the name, so a client that sees the name can already call it. When
// the plain name is taken, the pid is appended: pid 4242 gives
// "org.mpris.MediaPlayer2.orvelin.instance4242". If that fails too, the object is unregistered
// again and busName_ stays empty, so the destructor leaves the bus alone.
bool MprisService::start() {
    if (!bus_.isConnected()) return false;
    if (!bus_.registerVirtualObject(kPath, this, QDBusConnection::SingleNode)) return false;
    QString name = kRoot + QStringLiteral(".orvelin");
    if (!bus_.registerService(name)) {
        name += QStringLiteral(".instance%1").arg(QCoreApplication::applicationPid());
        if (!bus_.registerService(name)) {
            bus_.unregisterObject(kPath);
            return false;
        }
    }
    busName_ = name;
    return true;
}

// The object is registered as a single node, so the path asked about is ignored.
QString MprisService::introspect(const QString&) const { return QString::fromLatin1(kIntrospection); }

// Unknown interfaces or names give an invalid QVariant, which Get turns into an UnknownProperty
// error. CanGoPrevious reports the same value as CanGoNext, and all three rates are fixed at 1.0.
QVariant MprisService::property(const QString& interface, const QString& name) const {
    if (interface == kRoot) {
        if (name == "CanQuit" || name == "CanRaise") return true;
        if (name == "HasTrackList") return false;
        if (name == "Identity") return QStringLiteral("Orvelin");
        if (name == "DesktopEntry") return desktopId_;
        if (name == "SupportedUriSchemes") return QStringList{"file"};
        if (name == "SupportedMimeTypes") return mimeTypes();
        return {};
    }
    if (interface != kPlayer) return {};
    if (name == "PlaybackStatus") return QString::fromStdString(media_.PlaybackStatus());
    if (name == "Rate" || name == "MinimumRate" || name == "MaximumRate") return 1.0;
    if (name == "Volume") return media_.Volume();
    if (name == "Position") return static_cast<qlonglong>(media_.PositionUs());
    if (name == "CanGoNext" || name == "CanGoPrevious") return media_.CanGoNext();
    if (name == "CanPlay") return media_.CanPlay();
    if (name == "CanPause") return media_.CanPause();
    if (name == "CanSeek") return media_.CanSeek();
    if (name == "CanControl") return true;
    // The track id is always present; with the no-track id it is the only key, and every other key
    // is added only when it has a positive length or non-empty text.
    if (name == "Metadata") {
        const ui::TMediaMetadata& m = media_.Metadata();
        QVariantMap map;
        map.insert("mpris:trackid", QVariant::fromValue(QDBusObjectPath(QString::fromStdString(m.TrackId))));
        if (m.TrackId == ui::TMediaControl::kNoTrack) return map;
        if (m.LengthUs > 0) map.insert("mpris:length", static_cast<qlonglong>(m.LengthUs));
        if (!m.ArtUrl.empty()) map.insert("mpris:artUrl", QString::fromStdString(m.ArtUrl));
        if (!m.Title.empty()) map.insert("xesam:title", QString::fromStdString(m.Title));
        if (!m.Artists.empty()) map.insert("xesam:artist", toQList(m.Artists));
        if (!m.Album.empty()) map.insert("xesam:album", QString::fromStdString(m.Album));
        if (!m.Url.empty()) map.insert("xesam:url", QString::fromStdString(m.Url));
        return map;
    }
    return {};
}

// Built from fixed name lists through property, so GetAll and Get agree; an interface other than
// the two gives an empty map.
QVariantMap MprisService::properties(const QString& interface) const {
    static const QStringList root = {
        "CanQuit", "CanRaise", "HasTrackList", "Identity", "DesktopEntry", "SupportedUriSchemes", "SupportedMimeTypes"};
    static const QStringList player = {"PlaybackStatus", "Rate",        "Metadata",  "Volume",        "Position",
                                       "MinimumRate",    "MaximumRate", "CanGoNext", "CanGoPrevious", "CanPlay",
                                       "CanPause",       "CanSeek",     "CanControl"};
    QVariantMap map;
    for (const QString& name : interface == kRoot ? root : interface == kPlayer ? player : QStringList())
        map.insert(name, property(interface, name));
    return map;
}

// Always announced on the Player interface, with values read at the moment of sending and an empty
// list of invalidated properties.
void MprisService::propertiesChanged(const std::vector<std::string>& names) {
    QVariantMap changed;
    for (const std::string& name : names) {
        QString key = QString::fromStdString(name);
        changed.insert(key, property(kPlayer, key));
    }
    QDBusMessage signal = QDBusMessage::createSignal(kPath, kProperties, QStringLiteral("PropertiesChanged"));
    signal << kPlayer << changed << QStringList();
    bus_.send(signal);
}

// Returns true once an answer or error has been sent, and false for any interface, member or
// argument count it does not recognise, leaving that message unanswered here.
bool MprisService::handleMessage(const QDBusMessage& message, const QDBusConnection& connection) {
    const QString interface = message.interface(), member = message.member();
    const QList<QVariant> args = message.arguments();
    // Returns true so each branch can end with "return reply(...)".
    auto reply = [&](const QList<QVariant>& values = {}) {
        connection.send(message.createReply(values));
        return true;
    };
    auto error = [&](const char* name, const QString& text) {
        connection.send(message.createErrorReply(QString::fromLatin1(name), text));
        return true;
    };

    if (interface == kProperties) {
        // Get takes the interface name, then the property name.
        if (member == "Get" && args.size() == 2) {
            QVariant value = property(args[0].toString(), args[1].toString());
            if (!value.isValid())
                return error("org.freedesktop.DBus.Error.UnknownProperty", "no property " + args[1].toString());
            return reply({QVariant::fromValue(QDBusVariant(value))});
        }
        if (member == "GetAll" && args.size() == 1) return reply({properties(args[0].toString())});
        // Only the Player's Volume really changes anything; the model is then synced.
        if (member == "Set" && args.size() == 3) {
            const QString name = args[1].toString();
            const QVariant value = args[2].value<QDBusVariant>().variant();
            if (args[0].toString() == kPlayer && name == "Volume") {
                media_.SetVolume(value.toDouble());
                media_.Sync();
                return reply();
            }
            // Rate is accepted without effect, because its only value is 1.0.
            if (args[0].toString() == kPlayer && name == "Rate") return reply();  // only 1.0, and that is what it is
            // Every other property, on either interface, is refused as read-only.
            return error("org.freedesktop.DBus.Error.PropertyReadOnly", name + " cannot be set");
        }
        return false;
    }

    // A call without an interface is taken as a root call only for Raise and Quit; any other
    // member without an interface falls through to the Player methods below.
    if (interface == kRoot || (interface.isEmpty() && (member == "Raise" || member == "Quit"))) {
        if (member == "Raise") {
            if (raise_) raise_();
            return reply();
        }
        if (member == "Quit") {
            // The answer goes out before quitting, so the caller receives it while the connection
            // still exists.
            reply();
            if (quit_) quit_();
            return true;
        }
        return false;
    }

    // Play, Seek and the other controls are accepted with or without the Player interface named.
    if (interface != kPlayer && !interface.isEmpty()) return false;
    if (member == "Next") media_.Next();
    else if (member == "Previous") media_.Previous();
    else if (member == "Pause") media_.Pause();
    else if (member == "PlayPause") media_.PlayPause();
    else if (member == "Stop") media_.Stop();
    else if (member == "Play") media_.Play();
    else if (member == "Seek" && args.size() == 1) media_.Seek(args[0].toLongLong());
    else if (member == "SetPosition" && args.size() == 2)
        media_.SetPosition(args[0].value<QDBusObjectPath>().path().toStdString(), args[1].toLongLong());
    else if (member == "OpenUri" && args.size() == 1) media_.OpenUri(args[0].toString().toStdString());
    else return false;
    // The answer first, so that a caller waiting on it sees the change announced after.
    reply();
    media_.Sync();
    return true;
}

}  // namespace orvelin::qt
