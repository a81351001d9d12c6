// The launcher of a freedesktop desktop: xdg-open, and exec on the way out.
#pragma once

#include <optional>

#include "platform/launcher.h"

namespace platform {

class LinuxLauncher : public Launcher {
public:
    bool OpenDocument(const std::string& path) override;
    void RestartAfterExit(const std::string& program, const std::vector<std::string>& args) override;
    // Replaces this process with the requested program; returns only when
    // there is none or it could not run.
    void ExecPendingRestart();

private:
    std::optional<std::vector<std::string>> restart_;
};

}  // namespace platform
