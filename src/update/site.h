// Where this build of the program asks for updates and whose signature it
// trusts. A release has them fixed at build time (site.cpp): the two
// servers, the system's certificate authorities and the release key; nothing
// reads them from outside. Only the end-to-end update test links a build of
// the program that defines this function itself, pointed at the test's own
// server (tests/update/testprogram/).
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
