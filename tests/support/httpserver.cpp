/*
 * A plain-TCP test server. The constructor binds a listening socket on a free loopback port and
 * starts one thread. Its run loop accepts a connection, reads up to the end of the request head,
 * records the head under mutex_, hands the socket to the handler and closes it. The destructor
 * sets stop_ and notifies under the same mutex, waking any handler parked in waitForStop. It then
 * shuts down the listening socket so a blocked accept fails before the join. serveIcy is a handler
 * helper that interleaves ICY metadata blocks into a body.
 */
#include "support/httpserver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace testenv {

// The zeroed address has port 0, so the kernel picks a free port; getsockname reads it back.
int listenOnLoopback(int& port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    ::listen(fd, 8);
    return fd;
}

LoopbackServer::LoopbackServer(Handler handler) : handler_(std::move(handler)) {
    fd_ = listenOnLoopback(port_);
    // The thread starts last, after fd_ and port_ are set, since run reads fd_.
    thread_ = std::thread([this] { run(); });
}

LoopbackServer::~LoopbackServer() {
    {
        std::lock_guard lock(mutex_);
        // stop_ is set under mutex_ so a waiter cannot miss the change between checking the
        // predicate and blocking.
        stop_ = true;
    }
    stopped_.notify_all();
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
}

std::string LoopbackServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> LoopbackServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

bool LoopbackServer::send(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL makes a closed peer an error return instead of SIGPIPE; a partial send
        // loops on the rest.
        ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

void LoopbackServer::waitForStop() {
    std::unique_lock lock(mutex_);
    stopped_.wait(lock, [this] { return stop_.load(); });
}

void LoopbackServer::run() {
    while (!stop_) {
        int c = ::accept(fd_, nullptr, nullptr);
        // Once the destructor shuts the socket down, accept fails here and the loop ends.
        if (c < 0) return;
        // A client that stops reading must not hold the server forever.
        timeval tv{5, 0};
        ::setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        ::setsockopt(c, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
        std::string request;
        char buf[1024];
        // Reads until the blank line that ends the head; body bytes that arrive in the same reads
        // stay in request.
        while (request.find("\r\n\r\n") == std::string::npos) {
            ssize_t n = ::recv(c, buf, sizeof buf, 0);
            // A closed peer or the 5 s timeout leaves a partial head, which is still recorded and
            // handed on.
            if (n <= 0) break;
            request.append(buf, static_cast<size_t>(n));
        }
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
        }
        // A connection accepted while stopping is recorded but not handled.
        if (!stop_) handler_(c, request);
        ::close(c);
    }
}

void serveIcy(int fd, const std::string& head, const std::string& body, int metaint,
              const std::vector<std::string>& titles) {
    if (!LoopbackServer::send(fd, head)) return;
    size_t pos = 0, block = 0;
    while (pos < body.size()) {
        // With metaint 0 the whole body goes in one send.
        size_t n = metaint > 0 ? std::min<size_t>(metaint, body.size() - pos) : body.size() - pos;
        if (!LoopbackServer::send(fd, std::string_view(body).substr(pos, n))) return;
        pos += n;
        // Only a full metaint chunk is followed by metadata; a shorter tail at the end gets none.
        if (metaint > 0 && n == static_cast<size_t>(metaint)) {
            std::string t = block < titles.size() ? titles[block] : "";
            // The length byte counts 16-byte units, capped at 255. A 20-char title takes 2 units:
            // 1 + 32 bytes, with 12 NULs of padding. An empty title sends the single byte 0.
            size_t units = std::min<size_t>((t.size() + 15) / 16, 255);
            std::string meta(1, static_cast<char>(units));
            meta += t.substr(0, units * 16);
            meta.resize(1 + units * 16, '\0');
            if (!LoopbackServer::send(fd, meta)) return;
            ++block;
        }
    }
}

}  // namespace testenv
