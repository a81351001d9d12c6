#include "platform/linux/localsocket.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "common/files.h"
#include "support/tempdir.h"

namespace {

mode_t modeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

TEST(LocalSocket, ThePrivateFolderIsTheUsersAlone) {
    testenv::TempDir dir;
    // Private already ($XDG_RUNTIME_DIR): itself.
    ASSERT_EQ(::chmod(dir.path.c_str(), 0700), 0);
    EXPECT_EQ(platform::PrivateSocketDir(dir.path), dir.path);
    // Shared (the temporary folder): a private folder of ours in it.
    ASSERT_EQ(::chmod(dir.path.c_str(), 0777), 0);
    const std::string own = dir.path + "orvelin-" + std::to_string(::getuid()) + "/";
    EXPECT_EQ(platform::PrivateSocketDir(dir.path), own);
    EXPECT_EQ(modeOf(own) & 0777, 0700u);
    // One that others may enter, or a link someone laid there, is not used.
    ASSERT_EQ(::chmod(own.c_str(), 0755), 0);
    EXPECT_EQ(platform::PrivateSocketDir(dir.path), "");
    ASSERT_EQ(::rmdir(own.c_str()), 0);
    ASSERT_EQ(::symlink(dir.path.c_str(), own.substr(0, own.size() - 1).c_str()), 0);
    EXPECT_EQ(platform::PrivateSocketDir(dir.path), "");
    ::chmod(dir.path.c_str(), 0700);
}

TEST(LocalSocket, ListensPrivatelyAndTakesOnlyADeadSocketsPlace) {
    testenv::TempDir dir;
    const std::string path = dir.path + "s.socket";
    std::string error;
    int first = platform::ListenLocal(path, &error);
    ASSERT_GE(first, 0) << error;
    EXPECT_EQ(modeOf(path) & 0777, 0600u);
    EXPECT_TRUE(S_ISSOCK(modeOf(path)));

    // A client of this user gets through.
    int client = platform::ConnectLocal(path);
    ASSERT_GE(client, 0);
    int served = platform::AcceptLocal(first);
    ASSERT_GE(served, 0);
    EXPECT_TRUE(platform::PeerIsThisUser(served));
    EXPECT_EQ(platform::AcceptLocal(first), -1) << "nothing else waits";
    ::close(client), ::close(served);
    // A live one stays; asking whether it lives leaves a connection that has ended.
    EXPECT_EQ(platform::ListenLocal(path, &error), -1);
    EXPECT_NE(error, "");
    int probe = platform::AcceptLocal(first);
    ASSERT_GE(probe, 0);
    char byte;
    EXPECT_EQ(::recv(probe, &byte, 1, 0), 0);
    ::close(probe);

    // Left by a process that ended: replaced.
    ::close(first);
    EXPECT_EQ(platform::ConnectLocal(path), -1);
    int second = platform::ListenLocal(path, &error);
    ASSERT_GE(second, 0) << error;
    ::close(second);

    // Anything but a socket is never removed to make room.
    const std::string file = dir.file("file", "keep");
    EXPECT_EQ(platform::ListenLocal(file, &error), -1);
    EXPECT_EQ(*common::readFile(file), "keep");
    EXPECT_EQ(platform::ListenLocal(dir.path + std::string(120, 'x'), &error), -1) << "longer than a socket path";
    EXPECT_EQ(platform::ConnectLocal(dir.path + "nothing"), -1);
}

}  // namespace
