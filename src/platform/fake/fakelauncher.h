// The launcher's test double: it records what it was asked.
#pragma once

#include <string>
#include <vector>

#include "platform/launcher.h"

namespace platform {

class FakeLauncher : public Launcher {
public:
    std::vector<std::string> opened;
    std::vector<std::vector<std::string>> restarts;  // program first, then its arguments
    bool OpenDocument(const std::string& path) override {
        opened.push_back(path);
        return true;
    }
    void RestartAfterExit(const std::string& program, const std::vector<std::string>& args) override {
        std::vector<std::string> line{program};
        line.insert(line.end(), args.begin(), args.end());
        restarts.push_back(line);
    }
};

}  // namespace platform
