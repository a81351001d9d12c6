/*
 * The TLS counterpart of LoopbackServer. Construction makes a self-signed certificate with the
 * openssl tool, loads it and its key into an SSL_CTX, listens on a loopback port and starts the
 * accept thread. For each connection, run does the TLS handshake, reads the request head and
 * records its path. It then passes the handler a Connection wrapping the SSL object, and shuts TLS
 * down afterwards. When the certificate or context cannot be made, ctx_ stays null, ready() is
 * false, and connections are accepted and closed without a handshake. Stopping works as in
 * LoopbackServer.
 */
#include "support/httpsserver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/httpserver.h"
#include "support/process.h"

namespace testenv {

bool makeLocalCertificate(const TempDir& dir) {
    Output made =
        run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
            "-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout " +
            shellQuote(dir.at("key.pem")) + " -out " + shellQuote(dir.at("cert.pem")));
    return made.status == 0;
}

bool HttpsServer::Connection::send(std::string_view bytes) {
    while (!bytes.empty()) {
        // At most 1 MiB per SSL_write keeps the length within its int parameter; the loop
        // continues with whatever remains.
        int n = SSL_write(ssl_, bytes.data(), static_cast<int>(std::min<size_t>(bytes.size(), 1 << 20)));
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

HttpsServer::HttpsServer(Handler handler) : handler_(std::move(handler)) {
    // SSL_write goes through write(): a client that hangs up (a cancelled
    // download) must end the connection, not the test process.
    ::signal(SIGPIPE, SIG_IGN);
    if (makeLocalCertificate(dir_)) {
        ctx_ = SSL_CTX_new(TLS_server_method());
        // A context whose certificate or key fails to load is freed and left null, so ready()
        // reports false.
        if (ctx_ && (SSL_CTX_use_certificate_file(ctx_, certificate().c_str(), SSL_FILETYPE_PEM) != 1 ||
                     SSL_CTX_use_PrivateKey_file(ctx_, dir_.at("key.pem").c_str(), SSL_FILETYPE_PEM) != 1)) {
            SSL_CTX_free(ctx_);
            ctx_ = nullptr;
        }
    }
    // The listening socket is opened even without a context, so port and url are still valid.
    fd_ = listenOnLoopback(port_);
    thread_ = std::thread([this] { run(); });
}

HttpsServer::~HttpsServer() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    stopped_.notify_all();
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
    if (ctx_) SSL_CTX_free(ctx_);
}

std::string HttpsServer::url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> HttpsServer::paths() const {
    std::lock_guard lock(mutex_);
    return paths_;
}

void HttpsServer::waitForStop() {
    std::unique_lock lock(mutex_);
    stopped_.wait(lock, [this] { return stop_.load(); });
}

std::string HttpsServer::reply(int status, std::string_view body) {
    // Any status but 200 gets the reason "Not OK". For example, reply(404, "x") starts "HTTP/1.1
    // 404 Not OK" and has Content-Length: 1.
    return "HTTP/1.1 " + std::to_string(status) + (status == 200 ? " OK" : " Not OK") +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + std::string(body);
}

void HttpsServer::run() {
    while (!stop_) {
        int c = ::accept(fd_, nullptr, nullptr);
        if (c < 0) return;
        // A client that stops reading must not hold the server forever.
        timeval tv{5, 0};
        ::setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        ::setsockopt(c, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
        // With no context there is no SSL object, and the socket is closed without a handshake.
        SSL* ssl = ctx_ ? SSL_new(ctx_) : nullptr;
        // A failed handshake skips the head, the path record and the handler.
        if (ssl && SSL_set_fd(ssl, c) == 1 && SSL_accept(ssl) == 1) {
            std::string request;
            char buf[1024];
            while (request.find("\r\n\r\n") == std::string::npos) {
                int n = SSL_read(ssl, buf, sizeof buf);
                if (n <= 0) break;
                request.append(buf, static_cast<size_t>(n));
            }
            // "GET /path HTTP/1.1"
            size_t start = request.find(' '), end = request.find(' ', start + 1);
            // The path lies between the first two spaces; a head without two spaces records an
            // empty path.
            std::string path = start == std::string::npos || end == std::string::npos
                                   ? std::string()
                                   : request.substr(start + 1, end - start - 1);
            {
                std::lock_guard lock(mutex_);
                paths_.push_back(path);
            }
            Connection connection(ssl);
            // A connection accepted while stopping is recorded but not handled.
            if (!stop_) handler_(connection, request);
            // Sends TLS close_notify after the handler and before the SSL object is freed.
            SSL_shutdown(ssl);
        }
        if (ssl) SSL_free(ssl);
        ::close(c);
    }
}

}  // namespace testenv
