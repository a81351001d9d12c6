// Handing things to other programs: a document to the desktop's program for
// it, and the player itself to be started again once this process has ended.
#pragma once

#include <string>
#include <vector>

namespace platform {

class Launcher {
public:
    virtual ~Launcher() = default;
    // Opens the file with the desktop's program for its type (a package goes
    // to the package installer). False when nothing could be asked to.
    virtual bool OpenDocument(const std::string& path) = 0;
    // Starts `program` with `args` after this process has let go of
    // everything (its single-instance lock above all): the front end runs it
    // on its way out. The last request wins.
    virtual void RestartAfterExit(const std::string& program, const std::vector<std::string>& args) = 0;
};

}  // namespace platform
