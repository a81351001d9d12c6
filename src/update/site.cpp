// Alone in its file: a build of the program for the end-to-end test links
// its own definition instead, and the library's is then never pulled in.
#include "update/site.h"

#include "update/updater.h"

namespace update {

TUpdateSite ThisBuildsUpdateSite() {
    TUpdateSite site;
    site.servers = DefaultServers();
    site.publicKey = ReleasePublicKey();
    return site;
}

}  // namespace update
