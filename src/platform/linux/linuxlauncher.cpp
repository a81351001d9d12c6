#include "platform/linux/linuxlauncher.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "common/log.h"

extern char** environ;

namespace platform {

namespace {
constexpr const char* kSource = "platform.launcher";
}

bool LinuxLauncher::OpenDocument(const std::string& path) {
    std::string program = "xdg-open", file = path;
    char* argv[] = {program.data(), file.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) {
        common::log::warn(kSource, "cannot run xdg-open for \"", path, "\"");
        return false;
    }
    // xdg-open may stay until the program it started ends: reap it aside, so
    // that neither the window waits nor a zombie stays. By then the window
    // has long moved on, so its failure (no program for the type) is logged.
    std::thread([pid, path] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            common::log::warn(kSource, "xdg-open could not open \"", path, "\" (status ",
                              WIFEXITED(status) ? WEXITSTATUS(status) : -1, ")");
    }).detach();
    return true;
}

void LinuxLauncher::RestartAfterExit(const std::string& program, const std::vector<std::string>& args) {
    std::vector<std::string> line{program};
    line.insert(line.end(), args.begin(), args.end());
    restart_ = std::move(line);
}

void LinuxLauncher::ExecPendingRestart() {
    if (!restart_) return;
    std::vector<char*> argv;
    for (std::string& a : *restart_) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    common::log::warn(kSource, "cannot start \"", (*restart_)[0], "\" again");
}

}  // namespace platform
