/*
 * Asks the update servers in order for the newest version, then downloads and checks one package.
 * QueryServers returns the first server folder whose version file gives a non-blank version.
 * DownloadPackage takes that folder and version. It fetches the signed statement first, then
 * downloads the package into a private folder inside targetDir, verifies it against the statement,
 * and only then renames it to its final name. A guard object deletes the partial file and its
 * folder on every return path, so only a Done result leaves a file behind.
 */
#include "update/updater.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "update/version.h"

namespace update {

namespace {
constexpr const char* kProductFolder = "Orvelin/";
}

std::vector<std::string> DefaultServers() {
    return {"https://download.orvelin.org/download/", "https://mirror.orvelin.org/download/"};
}

TServerAnswer QueryServers(const std::vector<std::string>& servers, const THttpOptions& options,
                           const std::atomic<bool>* cancel) {
    TServerAnswer answer;
    for (const std::string& base : servers) {
        // Cancellation is checked before each server; breaking out returns an answer whose ok is
        // false.
        if (cancel && cancel->load()) break;
        std::string folder = base + kProductFolder, body;
        THttpResult r = HttpGetText(folder + "version.txt", options, body, cancel);
        // A transport failure or any status other than 200 moves on to the next server rather than
        // ending the search.
        if (!r.ok || r.status != 200) continue;
        std::optional<std::string> version = VersionFromBody(body);
        if (!version) continue;
        answer.ok = true;
        answer.version = *version;
        answer.folder = folder;
        // The first usable answer wins, so later servers are never asked.
        return answer;
    }
    return answer;
}

TDownloadResult DownloadPackage(const TDownloadRequest& request, const std::function<void(int64_t, int64_t)>& progress,
                                const std::atomic<bool>* cancel) {
    using O = TDownloadResult::TOutcome;
    TDownloadResult result;
    // The version becomes part of a file name and an address.
    if (!IsPlainVersion(request.version)) {
        result.outcome = O::Refused;
        result.verdict = TPackageVerdict::NotAVersion;
        result.error = "the server's version is not one we can fetch: " + request.version;
        return result;
    }
    // The caller's rules are copied and completed here. The file name must exist before the
    // address is built from it.
    TPackageRules rules = request.rules;
    rules.version = request.version;
    rules.fileName = PackageFileName(request.kind, request.version, rules.architecture);
    const std::string url = request.folder + rules.fileName;

    std::string statement;
    THttpOptions small = request.http;
    // A caller that sets no total time gives the small signature fetch connect plus two receive
    // timeouts; connectMs 5000 and receiveMs 10000 give 25000 ms.
    if (small.totalMs == 0) small.totalMs = small.connectMs + 2 * small.receiveMs;
    // The signature comes first, so a package with no statement is refused before any large
    // download starts.
    THttpResult sig = HttpGetText(url + ".sig", small, statement, cancel);
    if (sig.cancelled) {
        result.outcome = O::Cancelled;
        return result;
    }
    // A transport failure keeps the default Failed outcome; only a server's explicit answer leads
    // to Refused.
    if (!sig.ok) {
        result.error = "the signature could not be fetched: " + sig.error;
        return result;
    }
    if (sig.status != 200) {
        result.outcome = O::Refused;
        result.verdict = TPackageVerdict::NoSignature;
        result.error = "no signature beside the package (HTTP " + std::to_string(sig.status) + ")";
        return result;
    }

    const std::string final = request.targetDir + rules.fileName;
    // The partial file is written in a folder of our own that only we may
    // enter: nobody can put a link or a file of theirs where it is written,
    // even in a shared temporary folder.
    std::string ownFolder = request.targetDir + ".orvelin-download-XXXXXX";
    // mkdtemp rewrites the trailing X's in the string's own buffer and creates the folder. If it
    // fails nothing exists yet, which is why the guard is declared only after it.
    if (!::mkdtemp(ownFolder.data())) {
        result.error = "cannot make a folder in " + request.targetDir;
        return result;
    }
    const std::string partial = ownFolder + "/" + rules.fileName + ".part";
    // The destructor runs on every return below. After a successful rename, unlink finds nothing
    // and rmdir removes the now-empty folder.
    struct TRemoved {
        const std::string &file, &folder;
        ~TRemoved() {
            ::unlink(file.c_str());
            ::rmdir(folder.c_str());
        }
    } removed{partial, ownFolder};
    // The package uses the caller's own HTTP options, not the shortened ones made for the
    // signature.
    THttpResult got = HttpDownload(url, request.http, partial, progress, cancel);
    if (got.cancelled) {
        result.outcome = O::Cancelled;
        return result;
    }
    // Truncation is tested before ok, so a short download counts as a refusal rather than a plain
    // failure.
    if (got.truncated) {
        result.outcome = O::Refused;
        result.verdict = TPackageVerdict::Truncated;
        result.error = got.error;
        return result;
    }
    if (!got.ok) {
        result.error = got.error;
        return result;
    }
    result.verdict = VerifyPackage(partial, statement, rules);
    if (result.verdict != TPackageVerdict::Accepted) {
        result.outcome = O::Refused;
        return result;
    }
    // If the rename fails, the guard still deletes the verified partial file, and the result stays
    // Failed.
    if (std::rename(partial.c_str(), final.c_str()) != 0) {
        result.error = "cannot name the package " + final;
        return result;
    }
    result.outcome = O::Done;
    result.path = final;
    return result;
}

}  // namespace update
