#include "platform/linux/linuxlauncher.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/files.h"
#include "support/tempdir.h"

namespace {

// The restart replaces the process with the program asked for, with its
// arguments; run in a child, since it does not come back.
TEST(LinuxLauncher, RestartReplacesTheProcessOnItsWayOut) {
    testenv::TempDir dir;
    const std::string out = dir.at("restarted");
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        platform::LinuxLauncher launcher;
        launcher.ExecPendingRestart();  // nothing asked: comes back
        launcher.RestartAfterExit("/bin/sh", {"-c", "echo first > \"$0\"", out});
        launcher.RestartAfterExit("/bin/sh", {"-c", "echo \"$1\" > \"$0\"", out, "new version"});
        launcher.ExecPendingRestart();
        ::_exit(99);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(testenv::readFile(out), "new version\n");
}

}  // namespace
