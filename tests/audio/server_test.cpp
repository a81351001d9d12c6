// The sound server's own output, on a private server whose only sink is
// silent: it runs in real time, so these tests wait on it (with a limit that
// only ends a broken run) and hold every reading to what it must agree with,
// however late it comes.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <mutex>
#include <optional>
#include <regex>
#include <thread>

#include "audio/constants.h"
#include "audio/engine.h"
#include "audio/pulseoutput.h"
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
        env = "PULSE_RUNTIME_PATH=" + shellQuote(dir.path) + " PULSE_SERVER=" + shellQuote("unix:" + socket());
        ASSERT_NO_FATAL_FAILURE(start());
        server.emplace("PULSE_SERVER", "unix:" + socket());
        driver.emplace("SDL_AUDIODRIVER", nullptr);
        output.emplace("ORVELIN_AUDIO_OUTPUT", nullptr);
    }
    void TearDown() override {
        if (!env.empty()) run(env + " pulseaudio --kill");
    }
    std::string pactl(const std::string& args) { return run(env + " pactl " + args).out; }
    std::string socket() const { return dir.path + "s"; }

    void start() {
        // Daemonised, it returns once the server listens.
        auto started = run(env + " pulseaudio -n --daemonize=yes --exit-idle-time=-1 --disable-shm -L " +
                           shellQuote("module-native-protocol-unix auth-anonymous=1 socket=" + socket()) + " -L " +
                           shellQuote("module-null-sink sink_name=silent rate=44100"));
        ASSERT_EQ(started.status, 0) << started.err;
    }
    // Returns once the server has exited: --kill only sends it the signal.
    void kill() {
        ASSERT_EQ(run(env + " pulseaudio --kill").status, 0);
        ASSERT_TRUE(eventually([&] { return run(env + " pulseaudio --check").status != 0; }));
    }
    void restart() {
        ASSERT_NO_FATAL_FAILURE(kill());
        ASSERT_NO_FATAL_FAILURE(start());
    }
    bool hasSinkInput() { return !pactl("list short sink-inputs").empty(); }
};

// A long tone, for the tests that stop the server under it.
void writeTone(const std::string& path) {
    writeWav(path, 44100, 2, 16, 60 * 44100,
             [](int64_t n, int) { return 0.3 * std::sin(2 * M_PI * 440 * n / 44100.0); });
}

// Reads the position while waiting: it never goes back, and never runs
// ahead of the time since Play (no leap over the time the server was away).
struct PositionWatch {
    Engine& e;
    Handle h;
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    int64_t last = 0;

    int64_t read() {
        const int64_t at = static_cast<int64_t>(e.ChannelGetPosition(h, POS_BYTE) / 8);
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        EXPECT_GE(at, last) << "the position went back";
        EXPECT_LE(at, elapsed * 44100 + 2205) << "frame " << at << " heard after " << elapsed << " s";
        last = std::max(last, at);
        return at;
    }
    // Waits until half a second more has been heard.
    bool advances() {
        const int64_t from = read();
        return eventually([&] { return read() > from + 22050; });
    }
};

// The long tone played through the server until half a second of it is
// heard; the watch starts before Play, so it bounds every later position.
void playTone(Engine& e, const std::string& file, std::optional<PositionWatch>& watch) {
    writeTone(file);
    ASSERT_TRUE(e.Init(DEVICE_DEFAULT, 44100, 0)) << Engine::ErrorGetCode();
    Handle h = e.StreamCreateFile(file, 0, 0, 0);
    ASSERT_NE(h, 0u);
    watch.emplace(PositionWatch{e, h});
    ASSERT_TRUE(e.ChannelPlay(h, false));
    ASSERT_TRUE(watch->advances());
}

// The engine's side of the output, silent, which goes back as it is told.
struct Silence : detail::Mixer {
    std::mutex mu;
    uint64_t written = 0;
    void render(float* out, uint32_t frames, uint64_t, detail::Pull) override {
        std::fill(out, out + size_t{frames} * 2, 0.0f);
        std::lock_guard lock(mu);
        written += frames;
    }
    void rewind(uint64_t frame) override {
        std::lock_guard lock(mu);
        if (frame != kNow) written = frame;
    }
    uint64_t rendered() override {
        std::lock_guard lock(mu);
        return written;
    }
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

// The server is killed and started again on the same socket: the output
// finds it again on its own and goes on playing, from where it was heard.
TEST_F(ServerOutput, PlaysOnOnceTheServerIsBack) {
    Engine e;
    std::optional<PositionWatch> watch;
    ASSERT_NO_FATAL_FAILURE(playTone(e, dir.at("tone.wav"), watch));
    ASSERT_TRUE(hasSinkInput());

    ASSERT_NO_FATAL_FAILURE(restart());
    ASSERT_TRUE(eventually([&] {
        watch->read();
        return hasSinkInput();
    }));
    EXPECT_TRUE(watch->advances());
    EXPECT_EQ(e.ChannelIsActive(watch->h), ACTIVE_PLAYING);
    EXPECT_TRUE(e.Free());
}

// Paused when the server went away, the output comes back paused, and plays
// when it is told to.
TEST_F(ServerOutput, APausedOutputComesBackPaused) {
    Engine e;
    std::optional<PositionWatch> watch;
    ASSERT_NO_FATAL_FAILURE(playTone(e, dir.at("tone.wav"), watch));
    ASSERT_TRUE(e.Pause());

    ASSERT_NO_FATAL_FAILURE(restart());
    ASSERT_TRUE(eventually([&] {
        watch->read();
        return hasSinkInput();
    }));
    // Listed again a moment later: it has not been started meanwhile.
    EXPECT_NE(pactl("list sink-inputs").find("Corked: yes"), std::string::npos);
    ASSERT_TRUE(e.Start());
    EXPECT_TRUE(watch->advances());
    EXPECT_NE(pactl("list sink-inputs").find("Corked: no"), std::string::npos);
    EXPECT_TRUE(e.Free());
}

// Closed while it waits for the server to come back, the output stops
// trying (no callback on a freed object: the sanitizer build tells), and can
// be opened again; with no server, opening fails at once.
TEST_F(ServerOutput, ClosesCleanlyWhileTheServerIsAway) {
    Silence mix;
    detail::PulseOutput out;
    ASSERT_EQ(out.open(nullptr, 44100, 0, mix), ERROR_OK);
    out.pause(false);
    ASSERT_TRUE(eventually([&] { return out.played() > 4410; }));
    ASSERT_TRUE(out.connected());

    ASSERT_NO_FATAL_FAILURE(kill());
    const uint64_t heard = out.played();
    ASSERT_TRUE(eventually([&] { return !out.connected(); }));
    EXPECT_GE(out.played(), heard);
    // What the server held is mixed again: the mix is back at what was heard.
    EXPECT_EQ(mix.rendered(), out.played());
    out.close();
    EXPECT_FALSE(out.connected());
    EXPECT_EQ(out.played(), 0u);
    EXPECT_EQ(out.open(nullptr, 44100, 0, mix), ERROR_DRIVER);

    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_EQ(out.open(nullptr, 44100, 0, mix), ERROR_OK);
    EXPECT_TRUE(out.connected());
}

}  // namespace
}  // namespace audio::test
