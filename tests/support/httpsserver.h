// An HTTPS server on 127.0.0.1 for the tests of code that must speak TLS:
// a certificate for 127.0.0.1 is made for it (a client trusts certificate()),
// and each connection, once its request head is read, goes to the test's
// handler on the server's thread, one connection at a time.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/tempdir.h"

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;

namespace testenv {

// Makes a self-signed certificate and key for 127.0.0.1 in `dir`
// ("cert.pem", "key.pem"); false when the openssl tool failed.
bool makeLocalCertificate(const TempDir& dir);

class HttpsServer {
public:
    class Connection {
    public:
        explicit Connection(SSL* ssl) : ssl_(ssl) {}
        // All of `bytes` or false.
        bool send(std::string_view bytes);

    private:
        SSL* ssl_;
    };
    using Handler = std::function<void(Connection& c, const std::string& request)>;

    explicit HttpsServer(Handler handler);
    // Stops accepting, wakes a handler in waitForStop, joins the thread.
    ~HttpsServer();
    HttpsServer(const HttpsServer&) = delete;
    HttpsServer& operator=(const HttpsServer&) = delete;

    bool ready() const { return ctx_ != nullptr; }
    std::string url(const std::string& path = "/") const;
    // The certificate (PEM) a client must trust.
    std::string certificate() const { return dir_.at("cert.pem"); }
    // The request paths received so far, in order ("/a/b.txt").
    std::vector<std::string> paths() const;
    // For handlers that keep a client waiting: returns once the server stops.
    void waitForStop();

    // A whole reply: status line, length and body.
    static std::string reply(int status, std::string_view body);

private:
    void run();

    Handler handler_;
    TempDir dir_;
    SSL_CTX* ctx_ = nullptr;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;  // guards paths_ and the stop wait
    std::condition_variable stopped_;
    std::vector<std::string> paths_;
    std::thread thread_;
};

}  // namespace testenv
