// A session bus of the test's own: a dbus-daemon started for it and ended by
// its id, and connections to it by name.
#pragma once

#include <signal.h>

#include <QDBusConnection>
#include <QString>
#include <cstdio>
#include <cstdlib>

namespace testenv {

class PrivateBus {
public:
    PrivateBus() {
        FILE* daemon = ::popen("dbus-daemon --session --fork --print-address=1 --print-pid=1", "r");
        if (!daemon) return;
        char address[512] = {}, pid[32] = {};
        bool started = std::fgets(address, sizeof address, daemon) && std::fgets(pid, sizeof pid, daemon);
        ::pclose(daemon);
        if (!started) return;
        address_ = QString::fromUtf8(address).trimmed();
        pid_ = std::atoi(pid);
    }
    ~PrivateBus() {
        for (const QString& name : names_) QDBusConnection::disconnectFromBus(name);
        if (pid_ > 0) ::kill(pid_, SIGTERM);
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    bool started() const { return pid_ > 0 && !address_.isEmpty(); }
    // A connection of its own for each name: a service and its client are
    // two peers on the bus, as they are on a desktop.
    QDBusConnection connect(const QString& name) {
        names_ << name;
        return QDBusConnection::connectToBus(address_, name);
    }

private:
    QString address_;
    int pid_ = 0;
    QStringList names_;
};

}  // namespace testenv
