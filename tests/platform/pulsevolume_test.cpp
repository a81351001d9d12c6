/*
 * Drives platform::PulseSystemVolume against a private PulseAudio daemon that each test starts in
 * a temporary folder with one null sink. It compares what the device reports through OnChanged
 * with what pactl reads and writes on the same server. The PrivateServer fixture starts the daemon
 * in SetUp, points both shell commands (through an environment prefix) and this process (through
 * PULSE_SERVER) at its socket, and kills it in TearDown; a test may stop and restart it in
 * between. Reports gathers callbacks under a mutex and lets the test block until a volume, a count
 * or the loss of the device is seen. The last test points PULSE_SERVER at a socket nobody listens
 * on.
 */
#include "platform/linux/pulsevolume.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "support/files.h"
#include "support/process.h"
#include "support/tempdir.h"

namespace {

using testenv::run;
using testenv::shellQuote;
using testenv::TempDir;

// A private sound server with one silent sink, reached through PULSE_SERVER.
struct PrivateServer : ::testing::Test {
    TempDir dir;
    std::string env;

    void SetUp() override {
        if (run("command -v pulseaudio").status != 0) GTEST_SKIP() << "pulseaudio is not installed";
        // The prefix goes before every shell command, so pulseaudio and pactl keep their runtime
        // files in the temporary folder and talk to the private socket.
        env = "PULSE_RUNTIME_PATH=" + shellQuote(dir.path) + " PULSE_SERVER=" + shellQuote("unix:" + dir.path + "s");
        ASSERT_NO_FATAL_FAILURE(startServer());
        // The device under test connects from this process, so it needs PULSE_SERVER in the real
        // environment, not just in the shell prefix.
        setenv("PULSE_SERVER", ("unix:" + dir.path + "s").c_str(), 1);
    }
    void TearDown() override {
        unsetenv("PULSE_SERVER");
        // env stays empty when SetUp skipped, so no kill is sent for a server that was never
        // started.
        if (!env.empty()) run(env + " pulseaudio --kill");
    }
    void startServer() {
        // Daemonised, it returns once the server listens.
        auto started = run(env + " pulseaudio -n --daemonize=yes --exit-idle-time=-1 --disable-shm " + "-L " +
                           shellQuote("module-native-protocol-unix auth-anonymous=1 socket=" + dir.path + "s") +
                           " -L " + shellQuote("module-null-sink sink_name=silent"));
        ASSERT_EQ(started.status, 0) << started.err;
    }
    // Returns once the server's process has ended.
    void stopServer() {
        // The daemon writes its pid into its runtime folder; a pidfd from pidfd_open becomes
        // readable when that process exits, which shows the server really ended rather than that
        // the kill command returned.
        int pid = std::atoi(testenv::readFile(dir.path + "pid").c_str());
        ASSERT_GT(pid, 0);
        int ended = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
        ASSERT_GE(ended, 0);
        run(env + " pulseaudio --kill");
        pollfd wait{ended, POLLIN, 0};
        EXPECT_EQ(poll(&wait, 1, 60000), 1) << "the server did not end";
        close(ended);
    }
    std::string pactl(const std::string& args) { return run(env + " pactl " + args).out; }
};

// What the device reported last, waited for by the test.
struct Reports {
    std::mutex m;
    std::condition_variable changed;
    // Empty means the device reported that no sink is reachable.
    std::optional<double> last;
    int count = 0;
    void add(std::optional<double> v) {
        std::lock_guard lock(m);
        last = v;
        ++count;
        changed.notify_all();
    }
    int countNow() {
        std::lock_guard lock(m);
        return count;
    }
    bool waitForCount(int n) {
        std::unique_lock lock(m);
        return changed.wait_for(lock, std::chrono::seconds(60), [&] { return count >= n; });
    }
    // True once a report with this volume came; the limit only ends a broken run.
    bool waitFor(double volume) {
        std::unique_lock lock(m);
        return changed.wait_for(lock, std::chrono::seconds(60),
                                [&] { return last && std::abs(*last - volume) < 0.005; });
    }
    bool waitForNoDevice() {
        std::unique_lock lock(m);
        // count > 0 keeps the empty state before any report from passing as the loss of the
        // device.
        return changed.wait_for(lock, std::chrono::seconds(60), [&] { return count > 0 && !last; });
    }
};

TEST_F(PrivateServer, FollowsTheDefaultSinkBothWays) {
    pactl("set-sink-volume silent 40%");
    Reports reports;
    platform::PulseSystemVolume device;
    device.OnChanged = [&](std::optional<double> v) { reports.add(v); };
    device.Start();
    // Start reports the sink's current volume without any change being made.
    ASSERT_TRUE(reports.waitFor(0.40));

    // Our own write is read back once it has landed on the server.
    device.SetVolume(0.25);
    ASSERT_TRUE(reports.waitFor(0.25));
    // pactl prints percentages, so the 0.25 written shows as 25%.
    EXPECT_NE(pactl("get-sink-volume silent").find("25%"), std::string::npos);

    // A change made elsewhere arrives.
    pactl("set-sink-volume silent 60%");
    EXPECT_TRUE(reports.waitFor(0.60));
    EXPECT_NEAR(*device.Volume(), 0.60, 0.005);

    int before = reports.countNow();
    device.SetMuted(true);
    // Muting leaves the volume as it was, so the test waits for any further report instead of a
    // value.
    ASSERT_TRUE(reports.waitForCount(before + 1));
    EXPECT_NE(pactl("get-sink-mute silent").find("yes"), std::string::npos);
    EXPECT_EQ(device.Muted(), true);
}

TEST_F(PrivateServer, FindsTheServerAgainAfterItRestarts) {
    pactl("set-sink-volume silent 40%");
    Reports reports;
    platform::PulseSystemVolume device;
    device.OnChanged = [&](std::optional<double> v) { reports.add(v); };
    device.Start();
    ASSERT_TRUE(reports.waitFor(0.40));

    ASSERT_NO_FATAL_FAILURE(stopServer());
    // Once the server is gone the device reports an empty volume.
    ASSERT_TRUE(reports.waitForNoDevice());
    EXPECT_FALSE(device.Volume());

    ASSERT_NO_FATAL_FAILURE(startServer());
    pactl("set-sink-volume silent 70%");
    // Seeing 70% shows the device reconnected by itself to the restarted server.
    ASSERT_TRUE(reports.waitFor(0.70));
    // And the new server is written to.
    device.SetVolume(0.30);
    ASSERT_TRUE(reports.waitFor(0.30));
    EXPECT_NE(pactl("get-sink-volume silent").find("30%"), std::string::npos);
}

TEST(PulseSystemVolume, WithoutAServerNothingWaitsAndNothingIsWritten) {
    TempDir dir;
    setenv("PULSE_SERVER", ("unix:" + dir.path + "nobody-listens").c_str(), 1);
    {
        platform::PulseSystemVolume device;
        int reports = 0;
        device.OnChanged = [&](std::optional<double>) { ++reports; };
        // Start returns without a server; reads then give nothing, and the writes that follow
        // leave them empty.
        device.Start();
        EXPECT_FALSE(device.Volume());
        EXPECT_FALSE(device.Muted());
        device.SetVolume(0.5);
        device.SetMuted(true);
        EXPECT_FALSE(device.Volume());
    }  // and it ends at once
    unsetenv("PULSE_SERVER");
}

}  // namespace
