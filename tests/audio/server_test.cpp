// The sound server's own output, on a private server whose only sink is
// silent: it runs in real time, so these tests wait on it (with a limit that
// only ends a broken run) and hold every reading to what it must agree with,
// however late it comes.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <regex>
#include <thread>

#include "audio/engine.h"
#include "support/env.h"
#include "support/process.h"
#include "support/realtime.h"
#include "support/tempdir.h"
#include "support/wav.h"

namespace audio::test {
using namespace testenv;
namespace {

struct ServerOutput : ::testing::Test {
    TempDir dir;
    std::string env;
    std::optional<EnvVar> server, driver, output;

    void SetUp() override {
        if (run("command -v pulseaudio").status != 0) GTEST_SKIP() << "pulseaudio is not installed";
        const std::string socket = dir.path + "s";
        env = "PULSE_RUNTIME_PATH=" + shellQuote(dir.path) + " PULSE_SERVER=" + shellQuote("unix:" + socket);
        // Daemonised, it returns once the server listens.
        auto started = run(env + " pulseaudio -n --daemonize=yes --exit-idle-time=-1 --disable-shm -L " +
                           shellQuote("module-native-protocol-unix auth-anonymous=1 socket=" + socket) + " -L " +
                           shellQuote("module-null-sink sink_name=silent rate=44100"));
        ASSERT_EQ(started.status, 0) << started.err;
        server.emplace("PULSE_SERVER", "unix:" + socket);
        driver.emplace("SDL_AUDIODRIVER", nullptr);
        output.emplace("ORVELIN_AUDIO_OUTPUT", nullptr);
    }
    void TearDown() override {
        if (!env.empty()) run(env + " pulseaudio --kill");
    }
    std::string pactl(const std::string& args) { return run(env + " pactl " + args).out; }
};

// A tone burst between two silences. Every reading of the position and the
// spectrum, taken together, must agree within 50 ms: the spectrum shows the
// tone only while the reported position is at it. And the position, which
// the server's clock gives, never runs ahead of the time since Play, though
// half a second was handed over at once: so neither does the picture.
TEST_F(ServerOutput, ToneBurstShowsInTheSpectrumAtTheReportedPosition) {
    constexpr double kTone = 990.52734375;  // bin 23 of 1024 at 44.1 kHz
    constexpr int64_t kStart = 44100, kEnd = 44100 + 22050, kSlack = 2205, kWindow = 1024;
    writeWav(dir.at("burst.wav"), 44100, 2, 16, 2 * 44100, [](int64_t n, int) {
        return n >= kStart && n < kEnd ? 0.5 * std::sin(2 * M_PI * kTone * n / 44100.0) : 0.0;
    });
    Engine e;
    ASSERT_TRUE(e.Init(DEVICE_DEFAULT, 44100, 0)) << Engine::ErrorGetCode();
    DeviceInfo device;
    ASSERT_TRUE(e.GetDeviceInfo(1, device));
    EXPECT_EQ(device.driver, "pulseaudio");
    Info info;
    ASSERT_TRUE(e.GetInfo(info));
    EXPECT_GE(info.latency, 200u);
    Handle h = e.StreamCreateFile(dir.at("burst.wav"), 0, 0, 0);
    ASSERT_NE(h, 0u);
    // As in the player, the output has been running on silence for a while
    // when the first track starts: longer than the server's first request
    // lasts, so the output must have kept it fed meanwhile. (The wait is the
    // case tested, not a synchronisation: nothing is expected of it.)
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(e.ChannelPlay(h, false));

    // The server holds a large buffer for this stream: it wakes seldom.
    std::smatch m;
    const std::string inputs = pactl("list sink-inputs");
    ASSERT_TRUE(std::regex_search(inputs, m, std::regex("Buffer Latency: ([0-9]+) usec"))) << inputs;
    EXPECT_GE(std::stol(m[1]), 100000);

    int before = 0, during = 0, after = 0;
    ASSERT_TRUE(eventually([&] {
        float bins[512];
        const int64_t at = static_cast<int64_t>(e.ChannelGetPosition(h, POS_BYTE) / 8);
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        EXPECT_LE(at, elapsed * 44100 + kSlack) << "frame " << at << " heard after " << elapsed << " s";
        if (e.ChannelGetData(h, bins, DATA_FFT1024) < 0) return true;  // ended
        if (at + kWindow < kStart - kSlack) {
            EXPECT_LT(bins[23], 0.01f) << "the tone shows at frame " << at << ", before it is heard";
            ++before;
        } else if (at > kStart + kSlack && at + kWindow < kEnd - kSlack) {
            EXPECT_GT(bins[23], 0.2f) << "no tone at frame " << at << ", where it is heard";
            ++during;
        } else if (at > kEnd + kSlack) {
            EXPECT_LT(bins[23], 0.01f) << "the tone still shows at frame " << at << ", after it is heard";
            ++after;
        }
        return false;
    }));
    EXPECT_GT(before, 0);
    EXPECT_GT(during, 0);
    EXPECT_GT(after, 0);
    // It ends once its last frame is heard, not when it was handed over.
    EXPECT_EQ(e.ChannelIsActive(h), ACTIVE_STOPPED);
    EXPECT_EQ(e.ChannelGetPosition(h, POS_BYTE), e.ChannelGetLength(h, POS_BYTE));
    EXPECT_GT(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(), 2.0 - 0.05);
    EXPECT_TRUE(e.Free());
}

}  // namespace
}  // namespace audio::test
