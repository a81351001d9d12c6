// Carries calls to ui::TRemoteControl and its replies back; what a call may
// be and what it does are the model's (app/remotecall.h, ui/remotecontrol.h).
#include "qt/remote.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QSocketNotifier>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>

#include <cerrno>
#include <chrono>
#include <cstdlib>

#include "common/log.h"
#include "platform/linux/localsocket.h"
#include "ui/remotecontrol.h"

namespace orvelin::qt {

namespace {
namespace remote = app::remote;

// Built from the model's constants, so the serving side here and the second start's calls in
// overBus name the same object, interface and bus name.
const QString kPath = QString::fromLatin1(remote::kObjectPath);
const QString kInterface = QString::fromLatin1(remote::kInterface);
const QString kBusName = QString::fromLatin1(remote::kBusName);

// Long enough for a player busy starting; a hang is all it catches.
constexpr int kReplyTimeoutMs = 30000;
// A connection that sends nothing for this long goes.
constexpr int kIdleMs = 30000;
// Answers waiting for a reader that does not read them.
constexpr size_t kMaxUnread = size_t(1) << 20;

// Answers introspection only: handleMessage checks arguments against each method's Signature from
// remote::FindMethod, not against this text, so both have to be changed together. The interface
// name here is written out and must stay equal to kInterface.
const char kIntrospection[] = R"(  <interface name="org.orvelin.Orvelin1">
    <method name="Open"><arg name="Arguments" type="as" direction="in"/></method>
    <method name="Enqueue"><arg name="Files" type="as" direction="in"/></method>
    <method name="Raise"><arg name="ActivationToken" type="s" direction="in"/></method>
    <method name="Play"/>
    <method name="Pause"/>
    <method name="PlayPause"/>
    <method name="Stop"/>
    <method name="Next"/>
    <method name="Previous"/>
    <method name="Seek"><arg name="Offset" type="x" direction="in"/></method>
    <method name="SetPosition"><arg name="Position" type="x" direction="in"/></method>
    <method name="SetVolume"><arg name="Percent" type="i" direction="in"/></method>
    <method name="Status"><arg name="Status" type="a{sv}" direction="out"/></method>
  </interface>
)";

// Builds the a{sv} answer to Status from the reply's flat strings. When TPlayerStatus::FromValues
// rejects them, the map stays empty and the caller gets an empty dictionary, not an error.
// Positions and lengths go out as qlonglong, so they travel as 64-bit integers.
QVariantMap statusMap(const std::vector<std::string>& values) {
    QVariantMap map;
    std::optional<app::TPlayerStatus> s = app::TPlayerStatus::FromValues(values);
    if (!s) return map;
    map.insert("state", QString::fromStdString(s->State));
    map.insert("position", static_cast<qlonglong>(s->PositionUs));
    map.insert("length", static_cast<qlonglong>(s->LengthUs));
    map.insert("title", QString::fromStdString(s->Title));
    map.insert("artist", QString::fromStdString(s->Artist));
    map.insert("album", QString::fromStdString(s->Album));
    map.insert("file", QString::fromStdString(s->File));
    map.insert("row", s->Row);
    map.insert("rows", s->Rows);
    return map;
}

// The second start's way back from the Status dictionary to flat strings: key, value, key, value.
// QVariantMap iterates in key order, so the pairs come out sorted by key rather than in
// statusMap's insertion order; numbers become decimal text, e.g. "row" holding 3 gives "row", "3".
std::vector<std::string> statusValues(const QVariantMap& map) {
    std::vector<std::string> values;
    for (auto it = map.begin(); it != map.end(); ++it) {
        values.push_back(it.key().toStdString());
        values.push_back(it.value().toString().toStdString());
    }
    return values;
}

// An "as" argument can reach handleMessage still wrapped in a QDBusArgument or already as a list;
// both forms give the same QStringList.
QStringList stringList(const QVariant& v) {
    if (v.canConvert<QDBusArgument>()) return qdbus_cast<QStringList>(v.value<QDBusArgument>());
    return v.toStringList();
}
}  // namespace

// --- The session bus ------------------------------------------------------------------

RemoteBusService::RemoteBusService(ui::TRemoteControl& remote, QDBusConnection bus)
    : remote_(remote), bus_(std::move(bus)) {}

// Undoes start() in reverse order: the name first, so no new caller is routed here while the
// object is being removed.
RemoteBusService::~RemoteBusService() {
    if (named_) bus_.unregisterService(kBusName);
    if (registered_) bus_.unregisterObject(kPath);
}

// The object is registered before the name is taken, so a call that arrives as soon as the name is
// owned finds something to handle it. When only the name fails, the object stays registered
// (registered_ true) and the destructor removes it.
bool RemoteBusService::start() {
    if (!bus_.isConnected()) return false;
    registered_ = bus_.registerVirtualObject(kPath, this, QDBusConnection::SingleNode);
    if (!registered_) return false;
    named_ = bus_.registerService(kBusName);
    if (!named_) common::log::warn("qt.remote", "another process has the name ", remote::kBusName, " on the bus");
    return named_;
}

// The path is ignored because the object is registered as a single node.
QString RemoteBusService::introspect(const QString&) const { return QString::fromLatin1(kIntrospection); }

// Returning false for signals, replies and other interfaces leaves those messages to Qt's own
// handling. An empty interface is accepted, because callers may send a bare member name.
bool RemoteBusService::handleMessage(const QDBusMessage& message, const QDBusConnection& connection) {
    if (message.type() != QDBusMessage::MethodCallMessage) return false;
    if (!message.interface().isEmpty() && message.interface() != kInterface) return false;
    // Captures the message and connection by value because Submit may answer after handleMessage
    // has returned. Only Status turns its values into a dictionary; any other success gets an
    // empty reply, and no reply at all is sent when the caller did not ask for one.
    auto answer = [message, connection](const app::TRemoteReply& reply) {
        if (!message.isReplyRequired()) return;
        if (!reply.Ok()) {
            connection.send(message.createErrorReply(QString::fromStdString(reply.ErrorName),
                                                     QString::fromStdString(reply.ErrorText)));
        } else if (message.member() == QLatin1String("Status")) {
            connection.send(message.createReply(QVariant(statusMap(reply.Values))));
        } else {
            connection.send(message.createReply());
        }
    };
    app::TRemoteCall call;
    call.Method = message.member().toStdString();
    const remote::TMethod* method = remote::FindMethod(call.Method);
    // An unknown member gets a D-Bus error reply, and true is returned so Qt does not add an error
    // of its own.
    if (!method) {
        answer(app::TRemoteReply::Error(remote::kErrorUnknownMethod, "no method \"" + call.Method + "\""));
        return true;
    }
    // The signatures must match exactly. For example, if the table holds "x" for Seek and the
    // caller sends "i", the reply is the error "Seek takes (x), not (i)", and nothing reaches the
    // player.
    if (message.signature().toStdString() != method->Signature) {
        answer(app::TRemoteReply::Error(remote::kErrorInvalidArgs, call.Method + " takes (" +
                                                                       std::string(method->Signature) + "), not (" +
                                                                       message.signature().toStdString() + ")"));
        return true;
    }
    // Every argument becomes text for the model: an "as" list gives one string per item, and an
    // integer becomes its decimal form, e.g. -5000000 gives "-5000000". The signature check above
    // ensures that argument 0 exists whenever one is read.
    const QList<QVariant> args = message.arguments();
    switch (method->Args) {
    case remote::TArgs::None: break;
    case remote::TArgs::Strings:
        for (const QString& s : stringList(args.value(0))) call.Args.push_back(s.toStdString());
        break;
    case remote::TArgs::Text: call.Args.push_back(args.value(0).toString().toStdString()); break;
    case remote::TArgs::Int64: call.Args.push_back(std::to_string(args.value(0).toLongLong())); break;
    case remote::TArgs::Int32: call.Args.push_back(std::to_string(args.value(0).toInt())); break;
    }
    remote_.Submit(std::move(call), answer);
    return true;
}

// --- The socket -------------------------------------------------------------------

struct RemoteSocketServer::Connection {
    // The key in connections_; callbacks and notifier lambdas look a connection up by this id, so
    // they never hold a pointer to it.
    uint64_t id = 0;
    // Set to -1 by close(); from then on flush, process and update do nothing for this connection
    // while it waits in the map to be erased.
    int fd = -1;
    std::unique_ptr<QSocketNotifier> reader, writer;
    QTimer idle;
    // in holds received bytes not yet decoded into a frame; out holds encoded replies not yet
    // accepted by the socket.
    std::string in, out;
    bool waiting = false;     // a call of this connection is with the player
    bool processing = false;  // process() runs for it
    bool peerDone = false;    // the other end sends no more
    bool closing = false;     // goes once its answers are written
};

// Takes ownership of listenFd; the destructor closes it and unlinks path.
RemoteSocketServer::RemoteSocketServer(ui::TRemoteControl& remote, int listenFd, std::string path)
    : remote_(remote), listenFd_(listenFd), path_(std::move(path)) {
    acceptNotifier_ = std::make_unique<QSocketNotifier>(listenFd_, QSocketNotifier::Read);
    connect(acceptNotifier_.get(), &QSocketNotifier::activated, this, [this] { acceptAll(); });
}

// Destroying the server also drops alive_, so Submit callbacks that are still pending find their
// weak pointer expired and do nothing.
RemoteSocketServer::~RemoteSocketServer() {
    // The notifiers before their descriptors.
    for (auto& [id, c] : connections_) {
        c->reader.reset(), c->writer.reset();
        if (c->fd >= 0) ::close(c->fd);
    }
    connections_.clear();
    acceptNotifier_.reset();
    ::close(listenFd_);
    ::unlink(path_.c_str());
}

// Accepts until platform::AcceptLocal returns a negative value, so one notification can take in
// several waiting peers.
void RemoteSocketServer::acceptAll() {
    for (int fd; (fd = platform::AcceptLocal(listenFd_)) >= 0;) {
        size_t open = 0;
        // Only entries with an open descriptor are counted, because closed connections stay in the
        // map until their queued erase runs. With 16 open, the 17th peer is closed at once.
        for (auto& [id, c] : connections_) open += c->fd >= 0;
        if (open >= kMaxConnections) {
            // Ended at once rather than left to wait with nobody reading.
            ::close(fd);
            common::log::info("qt.remote", "too many connections; one refused");
            continue;
        }
        auto c = std::make_unique<Connection>();
        c->id = nextId_++;
        c->fd = fd;
        const uint64_t id = c->id;
        c->reader = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        c->writer = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Write);
        // Starts disabled, because a writable socket would otherwise fire constantly; update()
        // turns it on only while out holds bytes.
        c->writer->setEnabled(false);
        connect(c->reader.get(), &QSocketNotifier::activated, this, [this, id] { readFrom(id); });
        // Draining out can bring it back under kMaxUnread, so process() runs again to pick up
        // frames it held back.
        connect(c->writer.get(), &QSocketNotifier::activated, this, [this, id] {
            auto it = connections_.find(id);
            if (it == connections_.end()) return;
            flush(*it->second);
            process(*it->second);
        });
        c->idle.setSingleShot(true);
        c->idle.setInterval(kIdleMs);
        // The idle timer restarts on every read. When it fires, the connection is closed unless
        // one of its calls is still at the player.
        connect(&c->idle, &QTimer::timeout, this, [this, id] {
            auto it = connections_.find(id);
            if (it != connections_.end() && !it->second->waiting) close(*it->second);
        });
        c->idle.start();
        connections_.emplace(id, std::move(c));
    }
}

// Reads without blocking until EAGAIN, end of stream or an error. It stops early once in holds
// more than kMaxFrameBytes + 4 bytes, so a peer sending faster than it is answered is held back by
// the socket rather than by memory here. End of stream and hard errors both mark peerDone.
void RemoteSocketServer::readFrom(uint64_t id) {
    auto it = connections_.find(id);
    if (it == connections_.end()) return;
    Connection& c = *it->second;
    char buffer[65536];
    // No more than one frame's worth ahead of what is answered.
    while (c.fd >= 0 && c.in.size() <= remote::kMaxFrameBytes + 4) {
        ssize_t n = ::recv(c.fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            c.in.append(buffer, static_cast<size_t>(n));
            c.idle.start();
            continue;
        }
        if (n == 0) c.peerDone = true;
        else if (errno == EINTR) continue;
        else if (errno != EAGAIN && errno != EWOULDBLOCK) c.peerDone = true;
        break;
    }
    process(c);
}

// Decodes and submits frames one at a time. The processing flag stops re-entry: when Submit
// answers at once, its callback calls process() again, and that nested call returns immediately.
// The outer loop then sees waiting false and goes on to the next frame.
void RemoteSocketServer::process(Connection& c) {
    if (c.processing) return;
    c.processing = true;
    const uint64_t id = c.id;
    // Stops while a call is at the player, once the connection is closing, or once more than
    // kMaxUnread bytes of replies are unsent, so a peer that does not read its replies is not read
    // from.
    while (c.fd >= 0 && !c.waiting && !c.closing && c.out.size() <= kMaxUnread) {
        std::vector<std::string> strings;
        size_t used = 0;
        remote::TFrame frame = remote::DecodeFrame(c.in, strings, used);
        // A partial frame stays in `in` until more bytes arrive.
        if (frame == remote::TFrame::Incomplete) break;
        std::optional<app::TRemoteCall> call;
        if (frame == remote::TFrame::Complete) {
            // Only the bytes of the decoded frame are removed, so the start of a following frame
            // stays in `in`.
            c.in.erase(0, used);
            call = remote::RequestFromStrings(std::move(strings));
        }
        if (!call) {
            // What follows a broken frame cannot be told apart: the answer, then the end.
            common::log::info("qt.remote", "refused a malformed message on the socket");
            c.out += remote::EncodeReply(app::TRemoteReply::Error(remote::kErrorInvalidArgs, "a malformed message"));
            c.in.clear();
            c.closing = true;
            break;
        }
        // Set before Submit, so that a synchronous answer can clear it and the loop can continue.
        c.waiting = true;
        remote_.Submit(std::move(*call),
                       [this, id, alive = std::weak_ptr<bool>(alive_)](const app::TRemoteReply& reply) {
                           if (alive.expired()) return;
                           auto it = connections_.find(id);
                           if (it == connections_.end()) return;
                           Connection& c = *it->second;
                           c.waiting = false;
                           c.out += remote::EncodeReply(reply);
                           flush(c);
                           process(c);
                       });
    }
    // Cleared before flush and update because update may close the connection.
    c.processing = false;
    flush(c);
    update(c);
}

// Writes without blocking. MSG_NOSIGNAL turns a peer that has gone into an EPIPE error rather than
// a SIGPIPE. A partial send removes only the bytes sent; on EAGAIN the rest waits for the writer
// notifier.
void RemoteSocketServer::flush(Connection& c) {
    while (c.fd >= 0 && !c.out.empty()) {
        ssize_t n = ::send(c.fd, c.out.data(), c.out.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) {
            c.out.erase(0, static_cast<size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
                c.out.clear();  // nobody to read it
                c.peerDone = true;
                c.closing = true;
            }
            break;
        }
    }
}

// Either closes a finished connection or sets which notifiers may fire. Reading stays off while a
// call is at the player, which keeps each connection to one call at a time.
void RemoteSocketServer::update(Connection& c) {
    if (c.fd < 0) return;
    // With nothing to write and nothing at the player, process() has taken
    // every whole frame: what is left of a peer that is done is no call.
    if (c.out.empty() && !c.waiting && (c.closing || c.peerDone)) {
        close(c);
        return;
    }
    c.writer->setEnabled(!c.out.empty());
    c.reader->setEnabled(!c.peerDone && !c.closing && !c.waiting && c.out.size() <= kMaxUnread &&
                         c.in.size() <= remote::kMaxFrameBytes + 4);
}

// Only the descriptor goes now; the Connection stays in the map until the queued erase, so later
// lookups by id find it with fd -1 and do nothing.
void RemoteSocketServer::close(Connection& c) {
    if (c.fd < 0) return;
    c.reader->setEnabled(false);
    c.writer->setEnabled(false);
    c.idle.stop();
    ::close(c.fd);
    c.fd = -1;
    // Not here: a notifier of it may be the caller.
    QMetaObject::invokeMethod(
        this, [this, id = c.id] { connections_.erase(id); }, Qt::QueuedConnection);
}

// --- The second start -----------------------------------------------------------------

namespace {
// Blocking send that loops over partial writes; it returns false on an error or when nothing is
// sent.
bool sendAll(int fd, const std::string& bytes) {
    size_t at = 0;
    while (at < bytes.size()) {
        ssize_t n = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += static_cast<size_t>(n);
    }
    return true;
}

// The answer; nullopt when the connection ended first (closed tells so) or
// when none came in time or none that reads.
std::optional<app::TRemoteReply> readReply(int fd, std::string& buffer, bool& closed) {
    // The buffer belongs to the caller and survives between calls, so bytes after one reply stay
    // there for the next. The deadline is fixed once per reply: if 12 s have already gone, poll
    // waits at most 18000 ms. A malformed frame gives nullopt with closed still false.
    closed = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReplyTimeoutMs);
    for (;;) {
        std::vector<std::string> strings;
        size_t used = 0;
        remote::TFrame frame = remote::DecodeFrame(buffer, strings, used);
        if (frame == remote::TFrame::Malformed) return std::nullopt;
        if (frame == remote::TFrame::Complete) {
            buffer.erase(0, used);
            return remote::ReplyFromStrings(std::move(strings));
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        pollfd p{fd, POLLIN, 0};
        int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return std::nullopt;
        char chunk[65536];
        ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            closed = true;
            return std::nullopt;
        }
        buffer.append(chunk, static_cast<size_t>(n));
    }
}

// Sends the calls one by one, each waiting for its reply. A failed connect leaves Reached false.
RemoteOutcome overSocket(const std::vector<app::TRemoteCall>& calls, const std::string& socketPath) {
    RemoteOutcome outcome;
    int fd = platform::ConnectLocal(socketPath);
    if (fd < 0) return outcome;
    std::string buffer;
    for (const app::TRemoteCall& call : calls) {
        std::optional<app::TRemoteReply> reply;
        // Starts true, so a send that fails counts as the connection having ended.
        bool closed = true;
        if (sendAll(fd, remote::EncodeRequest(call))) reply = readReply(fd, buffer, closed);
        if (!reply) {
            // Turned away before anything was asked (too many connections, or
            // a player on its way out): worth asking again. A call that got no
            // answer in time may have been carried out, and is not repeated.
            if (outcome.Replies.empty() && closed) break;
            reply = app::TRemoteReply::Error(remote::kErrorFailed, "the player did not answer");
        }
        outcome.Reached = true;
        outcome.Replies.push_back(*reply);
        // Stops after the first reply that is not Ok.
        if (!reply->Ok()) break;
    }
    ::close(fd);
    return outcome;
}

// Asks for the player only when its name is already registered, so no service is started on the
// bus. Each call is rebuilt from its text arguments; integers that ParseInt64 rejects are sent as
// 0. A name the model does not know stops the sequence.
RemoteOutcome overBus(const std::vector<app::TRemoteCall>& calls) {
    RemoteOutcome outcome;
    // Only a bus the session names: without one, asking for the session bus
    // may start a bus of its own.
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!address || !*address) return outcome;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(kBusName)) return outcome;
    for (const app::TRemoteCall& call : calls) {
        const remote::TMethod* method = remote::FindMethod(call.Method);
        if (!method) break;
        QDBusMessage message =
            QDBusMessage::createMethodCall(kBusName, kPath, kInterface, QString::fromStdString(call.Method));
        switch (method->Args) {
        case remote::TArgs::None: break;
        case remote::TArgs::Strings: {
            QStringList list;
            for (const std::string& a : call.Args) list << QString::fromStdString(a);
            message << list;
            break;
        }
        case remote::TArgs::Text: message << QString::fromStdString(call.Args.at(0)); break;
        case remote::TArgs::Int64:
            message << static_cast<qlonglong>(remote::ParseInt64(call.Args.at(0)).value_or(0));
            break;
        case remote::TArgs::Int32: message << static_cast<int>(remote::ParseInt64(call.Args.at(0)).value_or(0)); break;
        }
        // Blocks the second start for up to kReplyTimeoutMs per call.
        QDBusMessage answer = bus.call(message, QDBus::Block, kReplyTimeoutMs);
        app::TRemoteReply reply;
        if (answer.type() == QDBusMessage::ErrorMessage) {
            // The name went between the question and the call: nobody there.
            if (outcome.Replies.empty() && answer.errorName() == "org.freedesktop.DBus.Error.ServiceUnknown") break;
            reply = app::TRemoteReply::Error(answer.errorName().toStdString(), answer.errorMessage().toStdString());
        } else if (call.Method == "Status" && !answer.arguments().isEmpty()) {
            reply.Values = statusValues(qdbus_cast<QVariantMap>(answer.arguments().at(0)));
        }
        outcome.Reached = true;
        outcome.Replies.push_back(reply);
        if (!reply.Ok()) break;
    }
    return outcome;
}
}  // namespace

// The socket is tried only when the bus reached nobody; once any bus call was answered, its
// outcome is returned even if it ends in an error.
RemoteOutcome callRunningPlayer(const std::vector<app::TRemoteCall>& calls, const std::string& socketPath) {
    RemoteOutcome outcome = overBus(calls);
    if (outcome.Reached) return outcome;
    return overSocket(calls, socketPath);
}

}  // namespace orvelin::qt
