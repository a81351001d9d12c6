// The update client's requests, over libcurl: a small text into memory, and
// a package into a file with its progress. Both may run on any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace update {

struct THttpOptions {
    long connectMs = 3000;  // to open the connection, TLS included
    long receiveMs = 5000;  // the longest silence of the server
    // A bound on a whole request, 0 for none (a package may take long, a
    // version file may not).
    long totalMs = 0;
    // The authorities to trust instead of the system's (PEM); tests use theirs.
    std::string caFile;
    // Only https is asked for, and only https is followed on a redirect;
    // tests of the transport itself may allow plain http.
    bool allowPlainHttp = false;
};

struct THttpResult {
    bool ok = false;    // a complete reply arrived (any status)
    long status = 0;    // its HTTP status
    std::string error;  // why not, for the log
    bool cancelled = false;
    bool truncated = false;  // the body ended before its announced length
};

// GET into memory, at most maxBytes (a larger body fails).
THttpResult HttpGetText(const std::string& url, const THttpOptions& options, std::string& body,
                        const std::atomic<bool>* cancel = nullptr, size_t maxBytes = 64 * 1024);

// GET into the new file `path`: a file or link already there is an error,
// neither followed nor replaced. progress hears (bytes so far, expected
// bytes or -1) on the calling thread. A reply that is not 200, shorter than
// its announced length, cancelled or failed leaves no file.
THttpResult HttpDownload(const std::string& url, const THttpOptions& options, const std::string& path,
                         const std::function<void(int64_t done, int64_t total)>& progress,
                         const std::atomic<bool>* cancel = nullptr);

}  // namespace update
