// The player's own interface beside the media controls: the carriers of
// ui::TRemoteControl's calls. On the session bus as org.orvelin.Orvelin1 (bus
// name org.orvelin.Orvelin, object /org/orvelin/Orvelin); on a socket in the
// user's private runtime folder for sessions without a bus; and the second
// start's side of both.
#pragma once

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QObject>
#include <QSocketNotifier>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/remotecall.h"

namespace ui {
class TRemoteControl;
}

namespace orvelin::qt {

class RemoteBusService : public QDBusVirtualObject {
public:
    explicit RemoteBusService(ui::TRemoteControl& remote, QDBusConnection bus = QDBusConnection::sessionBus());
    ~RemoteBusService() override;
    // Takes the name and the object; false without a session bus, or when
    // another process has the name.
    bool start();

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    ui::TRemoteControl& remote_;
    QDBusConnection bus_;
    bool registered_ = false, named_ = false;
};

// Connections of this user only, at most kMaxConnections at once, each with
// one call at the player at a time: the next frame is read once the last is
// answered, and a reader that does not read its answers is not read from
// until it does.
class RemoteSocketServer : public QObject {
public:
    static constexpr size_t kMaxConnections = 16;
    // Takes listenFd (platform::ListenLocal); removes the socket at path when it goes.
    RemoteSocketServer(ui::TRemoteControl& remote, int listenFd, std::string path);
    ~RemoteSocketServer() override;

private:
    struct Connection;
    void acceptAll();
    void readFrom(uint64_t id);
    void process(Connection& c);
    void flush(Connection& c);
    void update(Connection& c);
    void close(Connection& c);

    ui::TRemoteControl& remote_;
    int listenFd_;
    std::string path_;
    std::unique_ptr<QSocketNotifier> acceptNotifier_;
    std::map<uint64_t, std::unique_ptr<Connection>> connections_;
    uint64_t nextId_ = 1;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The second start's side: the calls in order over the session bus when the
// player has its name there, else over the socket at socketPath. Stops at
// the first refusal. Reached is false when no player answered at all.
struct RemoteOutcome {
    bool Reached = false;
    std::vector<app::TRemoteReply> Replies;
};
RemoteOutcome callRunningPlayer(const std::vector<app::TRemoteCall>& calls, const std::string& socketPath);

}  // namespace orvelin::qt
