/*
 * Fetches a URL with libcurl, either into a string bounded by maxBytes or into a file that must
 * not exist yet. Both public functions fill a TTransfer and hand it to perform, which sets up one
 * easy handle, runs it, and turns the outcome into a THttpResult. The write callback and the
 * progress callback share that TTransfer through their user pointer, and both poll the cancel
 * flag. HttpDownload also removes its file after any failure.
 */
#include "update/http.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace update {

namespace {

constexpr const char* kUserAgent = "Orvelin-Update/1.0";

// curl_global_init is not safe to call from several threads at once; call_once makes sure it runs
// once even when the first requests start together.
void initOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Which target is used depends on body: when body is non-null the data goes to memory and fd is
// ignored, otherwise it is written to fd.
struct TTransfer {
    const std::atomic<bool>* cancel = nullptr;
    const std::function<void(int64_t, int64_t)>* progress = nullptr;
    std::string* body = nullptr;
    size_t maxBytes = 0;
    int fd = -1;
    bool writeFailed = false;
    int64_t received = 0;
};

// If this returns anything other than n, libcurl ends the transfer with a write error. Cancelling,
// the size limit and a failed write all use this. For example, with maxBytes 65536, 65000 bytes
// held and a 1000-byte chunk arriving, 66000 is over the limit, so the request fails.
size_t onData(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<TTransfer*>(user);
    size_t n = size * count;
    if (t->cancel && t->cancel->load()) return 0;
    if (t->body) {
        if (t->body->size() + n > t->maxBytes) return 0;
        t->body->append(data, n);
    } else {
        // write may take only part of the chunk, so it loops until all n bytes are written; a
        // return of 0 counts as a failure.
        for (size_t done = 0; done < n;) {
            ssize_t w = ::write(t->fd, data + done, n - done);
            if (w <= 0) {
                t->writeFailed = true;
                return 0;
            }
            done += static_cast<size_t>(w);
        }
    }
    t->received += static_cast<int64_t>(n);
    return n;
}

// A non-zero return aborts the transfer. libcurl passes a total of 0 while the length is unknown,
// and the callback reports that as -1.
int onProgress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
    auto* t = static_cast<TTransfer*>(user);
    if (t->cancel && t->cancel->load()) return 1;
    if (t->progress && *t->progress) (*t->progress)(now, total > 0 ? total : -1);
    return 0;
}

THttpResult perform(const std::string& url, const THttpOptions& options, TTransfer& t) {
    initOnce();
    THttpResult result;
    CURL* curl = curl_easy_init();
    if (!curl) {
        result.error = "no HTTP client";
        return result;
    }
    // The same list applies to redirects, so an https request cannot be redirected to plain http.
    const char* protocols = options.allowPlainHttp ? "http,https" : "https";
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, protocols);
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(curl, CURLOPT_USERAGENT, kUserAgent);
    // Keeps libcurl from using signals for its timeouts, which a request on a non-main thread
    // needs.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, options.connectMs);
    // No byte for receiveMs (rounded up to whole seconds by the library) ends it.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // For example, receiveMs 5000 gives (5999)/1000 = 5 seconds, and receiveMs 0 gives 0, which is
    // raised to 1.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, std::max(1L, (options.receiveMs + 999) / 1000));
    if (options.totalMs > 0) curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, options.totalMs);
    if (!options.caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, options.caFile.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &onData);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
    // Without this the progress callback is never called, and cancel would only be seen when data
    // arrives.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    CURLcode rc = curl_easy_perform(curl);
    // Read before cleanup frees the handle; it stays 0 when no reply came.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
    curl_easy_cleanup(curl);
    // A cancel raised after the last byte still marks the result cancelled and not ok.
    result.cancelled = t.cancel && t.cancel->load();
    result.ok = rc == CURLE_OK && !result.cancelled;
    result.truncated = rc == CURLE_PARTIAL_FILE;
    if (!result.ok)
        result.error = result.cancelled ? "cancelled"
                       : t.writeFailed  ? "cannot write the file"
                                        : curl_easy_strerror(rc);
    return result;
}

}  // namespace

THttpResult HttpGetText(const std::string& url, const THttpOptions& options, std::string& body,
                        const std::atomic<bool>* cancel, size_t maxBytes) {
    // Cleared both first and on failure, so the caller never sees part of a body.
    body.clear();
    TTransfer t;
    t.cancel = cancel;
    t.body = &body;
    t.maxBytes = maxBytes;
    THttpResult r = perform(url, options, t);
    if (!r.ok) body.clear();
    return r;
}

THttpResult HttpDownload(const std::string& url, const THttpOptions& options, const std::string& path,
                         const std::function<void(int64_t, int64_t)>& progress, const std::atomic<bool>* cancel) {
    TTransfer t;
    t.cancel = cancel;
    t.progress = &progress;
    // Never through a link or into a file someone else put there first.
    t.fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (t.fd < 0) {
        THttpResult r;
        r.error = "cannot create " + path;
        return r;
    }
    THttpResult r = perform(url, options, t);
    // The library reports a body shorter than its announced length as an
    // error (a partial file), so ok means whole as far as the server said.
    if (::close(t.fd) != 0 && r.ok) {
        // close can report a write error that write did not; it only turns a success into a
        // failure, so an earlier error message is kept.
        r.ok = false;
        r.error = "cannot write the file";
    }
    // ok accepts any status, but a download needs 200: a 404 page that was written to the file is
    // removed below.
    if (r.ok && r.status != 200) {
        r.ok = false;
        r.error = "HTTP status " + std::to_string(r.status);
    }
    if (!r.ok) ::unlink(path.c_str());
    return r;
}

}  // namespace update
