// Where this build of the program asks for updates and whose signature it
// trusts. A release has them fixed at build time (site.cpp): the two
// servers, the system's certificate authorities and the release key. The
// program's own end-to-end test links a build of the program that defines
// this function itself and points it at the test's server (tests/update/
// testprogram/); nothing in a release reads them from outside.
#pragma once

#include <string>
#include <vector>

#include "update/package.h"

namespace update {

struct TUpdateSite {
    std::vector<std::string> servers;
    std::string caFile;  // empty: the system's authorities
    TPublicKey publicKey{};
    std::string version;  // empty: the executable's own
};

TUpdateSite ThisBuildsUpdateSite();

}  // namespace update
