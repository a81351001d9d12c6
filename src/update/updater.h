// The update check and the download, as plain calls for a worker thread:
// the servers asked in order, the package fetched with its signed statement
// and checked before it gets its name.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "update/http.h"
#include "update/package.h"

namespace update {

// The two download sites, primary first; each holds the folder "Orvelin/".
std::vector<std::string> DefaultServers();

struct TServerAnswer {
    bool ok = false;
    std::string version;  // the newest version, as the server wrote it
    std::string folder;   // the update folder that answered, ending in "/"
};

// Asks each server's "Orvelin/version.txt" in turn; the first that answers
// 200 with a version that is not blank wins.
TServerAnswer QueryServers(const std::vector<std::string>& servers, const THttpOptions& options,
                           const std::atomic<bool>* cancel = nullptr);

struct TDownloadRequest {
    std::string folder;   // the update folder that answered
    std::string version;  // the version to fetch
    TPackageKind kind = TPackageKind::Portable;
    std::string targetDir;  // where the package lands, ending in "/"
    TPackageRules rules;    // version, file name and architecture are filled in
    THttpOptions http;
};

struct TDownloadResult {
    enum class TOutcome { Done, Cancelled, Failed, Refused };
    TOutcome outcome = TOutcome::Failed;
    TPackageVerdict verdict = TPackageVerdict::Accepted;  // why it was refused
    std::string path;                                     // the package, when done
    std::string error;                                    // for the log
};

// Fetches the package's statement, then the package into targetDir under a
// temporary name, checks it and only then gives it its own name. Anything
// but Done leaves nothing in targetDir. progress: (bytes, expected or -1).
TDownloadResult DownloadPackage(const TDownloadRequest& request, const std::function<void(int64_t, int64_t)>& progress,
                                const std::atomic<bool>* cancel = nullptr);

}  // namespace update
