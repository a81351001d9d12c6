/*
 * Sets up Unix-domain stream sockets that only the current user's processes can use.
 * PrivateSocketDir picks or makes a folder that only this user can reach. ListenLocal binds a
 * non-blocking listening socket at a path inside it, and AcceptLocal and ConnectLocal hand out
 * connected sockets. Both ends pass each connection through PeerIsThisUser, which rejects a peer
 * of another user. ListenLocal first calls ConnectLocal to tell a live listener from a socket file
 * left behind.
 */
#include "platform/linux/localsocket.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/files.h"
#include "common/log.h"

namespace platform {

namespace {
// lstat is used instead of stat, so a symbolic link at dir fails S_ISDIR rather than being
// followed. The folder counts only when this user owns it and mode & 077 is zero, meaning group
// and others have no permission bits.
bool privateFolder(const std::string& dir) {
    struct stat st {};
    return ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

// The memset leaves the byte after the path as its terminating NUL, so the path must be non-empty
// and at most sizeof sun_path minus one bytes long.
bool address(const std::string& path, sockaddr_un& addr) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.data(), path.size());
    return true;
}

std::string reason(const char* what, int code) { return std::string(what) + ": " + common::log::systemError(code); }
}  // namespace

std::string PrivateSocketDir(const std::string& runtimeDir) {
    std::string dir = common::withTrailingSlash(runtimeDir);
    if (privateFolder(dir)) return dir;
    // A shared folder: our own inside it, made private; one that someone
    // else made, or made open, is not used.
    std::string own = dir + "orvelin-" + std::to_string(::getuid());
    // EEXIST is let through so that a folder from an earlier run is reused; privateFolder then
    // rejects it unless it is still this user's and closed to others.
    if (::mkdir(own.c_str(), 0700) != 0 && errno != EEXIST) return {};
    return privateFolder(own) ? own + "/" : std::string();
}

// SO_PEERCRED gives the uid of the process at the other end. A failed call or a short ucred counts
// as another user.
bool PeerIsThisUser(int fd) {
    ucred cred{};
    socklen_t size = sizeof cred;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) == 0 && size == sizeof cred &&
           cred.uid == ::getuid();
}

int ListenLocal(const std::string& path, std::string* error) {
    auto fail = [&](std::string why) {
        if (error) *error = std::move(why);
        return -1;
    };
    sockaddr_un addr;
    if (!address(path, addr)) return fail("the path is too long for a socket");
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) return fail("something other than a socket is there");
        // One that answers belongs to a live process; only a dead one's goes.
        int probe = ConnectLocal(path);
        if (probe >= 0) {
            ::close(probe);
            return fail("another process listens there");
        }
        ::unlink(path.c_str());
    }
    // Non-blocking, so AcceptLocal returns -1 when nothing waits. Close-on-exec, so a program this
    // process execs does not inherit the socket.
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return fail(reason("socket", errno));
    // Created 0600, not made so after it could be reached.
    mode_t old = ::umask(0177);
    int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    // errno is read right after bind, before any other call can change it.
    int bindError = errno;
    ::umask(old);
    if (bound != 0) {
        ::close(fd);
        return fail(reason("bind", bindError));
    }
    // When chmod or listen fails, the bound socket file is removed as well, so the path is free
    // for the next attempt.
    if (::chmod(path.c_str(), 0600) != 0 || ::listen(fd, 16) != 0) {
        int code = errno;
        ::close(fd);
        ::unlink(path.c_str());
        return fail(reason("listen", code));
    }
    return fd;
}

int AcceptLocal(int listenFd) {
    for (;;) {
        // accept4 sets non-blocking and close-on-exec on the new socket itself. EINTR and
        // ECONNABORTED retry; any other error, including EAGAIN when nothing waits, ends with -1.
        int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return -1;
        }
        if (PeerIsThisUser(fd)) return fd;
        common::log::warn("platform.socket", "refused a connection from another user");
        ::close(fd);
    }
}

int ConnectLocal(const std::string& path) {
    sockaddr_un addr;
    if (!address(path, addr)) return -1;
    // This socket is not non-blocking, so connect waits for the listener. A connect interrupted by
    // a signal is tried again.
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int rc;
    do {
        rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    } while (rc != 0 && errno == EINTR);
    // A refused connect, or a listener running as another user, leaves no socket open.
    if (rc != 0 || !PeerIsThisUser(fd)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace platform
