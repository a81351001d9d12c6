// Unix-domain stream sockets between processes of one user: a folder only
// that user can reach, the listening socket in it (mode 0600), and the
// peer's credentials checked on both ends.
#pragma once

#include <string>

namespace platform {

// The folder for the user's sockets: runtimeDir itself when it is this
// user's and nobody else's (as $XDG_RUNTIME_DIR is), else a folder
// "orvelin-<uid>" in it made so (the shared temporary folder). With a
// trailing "/"; empty when no such folder can be had.
std::string PrivateSocketDir(const std::string& runtimeDir);

// A listening, non-blocking socket at path (mode 0600); a socket left there
// by a process that ended is replaced, anything else at the path is not.
// -1 on failure, with the reason in error.
int ListenLocal(const std::string& path, std::string* error = nullptr);

// The next waiting connection, non-blocking; -1 when none waits. A peer of
// another user is closed at once and passed over.
int AcceptLocal(int listenFd);

// Connects to path and checks that the other end runs as this user;
// blocking. -1 when nothing listens there (or another user does).
int ConnectLocal(const std::string& path);

// The peer of a connected socket runs as this process's user.
bool PeerIsThisUser(int fd);

}  // namespace platform
