// The real program updates itself: a portable copy of an older build, pointed
// at the test's HTTPS site with a signed archive of a newer one, takes the
// update in quick mode and restarts as the new version with the user's
// settings and playlists. The program is a build of the player linked with
// testprogram/testsite.cpp (the site, the version stamp, a user who answers
// "Yes"), which tells its starts and message boxes on its standard output.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <future>
#include <optional>

#include "support/files.h"
#include "support/process.h"
#include "update/releasefixture.h"

extern char** environ;

namespace {

using testenv::HttpsServer;

// The program as a child process: its standard output read line by line.
class Program {
public:
    Program(const std::string& exe, const std::vector<std::string>& env, const std::string& errors) {
        // Everything the child needs is made before the fork: the test's
        // server thread may hold the allocator's lock at that moment.
        std::vector<char*> envp;
        for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        char* argv[] = {const_cast<char*>(exe.c_str()), nullptr};
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            int null = ::open("/dev/null", O_RDONLY);
            int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(null, 0);
            ::dup2(out[1], 1);
            ::dup2(err, 2);
            ::execve(exe.c_str(), argv, envp.data());
            ::_exit(127);
        }
        ::close(out[1]);
        out_ = out[0];
    }
    ~Program() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            wait();
        }
        if (out_ >= 0) ::close(out_);
    }
    bool running() const { return pid_ > 0; }

    // The next line it says; nothing once it has closed its output, or when
    // it has said nothing for a minute (a hang, never a slow machine).
    std::optional<std::string> line() {
        for (;;) {
            if (size_t nl = buffer_.find('\n'); nl != std::string::npos) {
                std::string l = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                return l;
            }
            pollfd p{out_, POLLIN, 0};
            int ready = ::poll(&p, 1, 60000);
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) return std::nullopt;
            char buf[4096];
            ssize_t n = ::read(out_, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return std::nullopt;
            buffer_.append(buf, static_cast<size_t>(n));
        }
    }
    // Asks it to end the way a desktop's log-out does; its exit status.
    int terminate() {
        ::kill(pid_, SIGTERM);
        return wait();
    }

private:
    int wait() {
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {}
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    pid_t pid_ = -1;
    int out_ = -1;
    std::string buffer_;
};

// The program's bytes with `version` stamped in (see testsite.cpp).
std::string stamped(std::string program, const std::string& version) {
    const std::string marker = "orvelin-update-test-version:";
    size_t at = program.find(marker);
    if (at == std::string::npos || program.find(marker, at + 1) != std::string::npos) return {};
    const size_t slot = 64 - marker.size();
    std::string value = version;
    value.resize(slot, '\0');
    program.replace(at + marker.size(), slot, value);
    return program;
}

std::string hex(const update::TPublicKey& key) {
    std::string out;
    char two[3];
    for (uint8_t b : key) {
        std::snprintf(two, sizeof two, "%02x", b);
        out += two;
    }
    return out;
}

void install(const testenv::TempDir& dir, const std::string& folder, const std::string& program) {
    ASSERT_EQ(::chmod(dir.file(folder + "orvelin", program).c_str(), 0755), 0);
    for (const std::string& language : testenv::TempDir::entriesOf(ORVELIN_LANGUAGE_DIR))
        dir.file(folder + "Language/" + language, testenv::readFile(ORVELIN_LANGUAGE_DIR + language));
    dir.file(folder + "portable.ini");
}

TEST(UpdateProgram, APortableCopyUpdatesItselfAndRestartsAsTheNewVersion) {
    testenv::UpdateSite site;
    ASSERT_TRUE(site.ready()) << "no certificate could be made";
    testenv::ReleaseKey key;
    testenv::TempDir place, machine, release;

    // The program without its debugging sections, small enough to download.
    testenv::Output stripped =
        testenv::run("objcopy --strip-debug " + testenv::shellQuote(ORVELIN_UPDATE_TEST_PROGRAM) + " " +
                     testenv::shellQuote(release.at("program")));
    ASSERT_EQ(stripped.status, 0) << stripped.err;
    const std::string program = testenv::readFile(release.at("program"));
    const std::string oldProgram = stamped(program, "1.0.0"), newProgram = stamped(program, "1.1.0");
    ASSERT_FALSE(oldProgram.empty()) << "the program carries no version stamp, or more than one";

    // The user's portable copy, with settings, playlists and a file of their own.
    const std::string root = place.at("Orvelin/");
    ASSERT_NO_FATAL_FAILURE(install(place, "Orvelin/", oldProgram));
    const std::string sample = std::string(ORVELIN_SOURCE_DIR) + "/resources/samples/06 Last Light.wav";
    place.file("Orvelin/Config/Option.ini",
               "[Option]\r\nPlaylist=default\r\nVolume=37\r\n[Language]\r\nLanguage=English\r\n");
    place.file("Orvelin/Playlist/default.m3u", "#EXTM3U\r\n" + sample + "\r\n");
    const std::string mine = "#EXTM3U\r\n#EXTINF:1,Mine\r\n/music/mine.mp3\r\n";
    place.file("Orvelin/Playlist/mine.m3u", mine);
    place.file("Orvelin/Music/notes.txt", "the user's own");

    // The newer version's archive on the site, laid out as the packages make it.
    const std::string top = "Orvelin-1.1.0-linux-x86_64/";
    ASSERT_NO_FATAL_FAILURE(install(release, "tree/" + top, newProgram));
    const std::string archive = release.at("Orvelin-1.1.0-linux-x86_64.tar.gz");
    testenv::Output packed = testenv::run("tar -czf " + testenv::shellQuote(archive) + " -C " +
                                          testenv::shellQuote(release.at("tree")) + " " + testenv::shellQuote(top));
    ASSERT_EQ(packed.status, 0) << packed.err;
    site.publish(archive, "1.1.0", key);
    std::promise<void> askedAgain;
    int asks = 0;
    site.on(site.folder() + "version.txt", [&](HttpsServer::Connection& c) {
        c.send(HttpsServer::reply(200, "1.1.0\n"));
        if (++asks == 2) askedAgain.set_value();
    });

    // A machine of its own: no desktop, no session bus, settings elsewhere.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string var = *e;
        for (const char* prefix : {"HOME=", "XDG_", "DISPLAY=", "WAYLAND_DISPLAY=", "DBUS_SESSION_BUS_ADDRESS=",
                                   "QT_QPA_PLATFORM=", "ORVELIN_"})
            if (var.starts_with(prefix)) var.clear();
        if (!var.empty()) env.push_back(var);
    }
    for (const std::string& var : std::vector<std::string>{
             "HOME=" + machine.path,
             "XDG_CONFIG_HOME=" + machine.at("config"),
             "XDG_DATA_HOME=" + machine.at("data"),
             "XDG_CACHE_HOME=" + machine.at("cache"),
             "XDG_RUNTIME_DIR=" + machine.path,
             "DBUS_SESSION_BUS_ADDRESS=unix:path=" + machine.at("no-bus"),
             std::string("QT_QPA_PLATFORM=offscreen"),
             std::string("SDL_AUDIODRIVER=dummy"),
             "ORVELIN_TEST_UPDATE_SERVERS=" + site.base(),
             "ORVELIN_TEST_UPDATE_CA=" + site.server.certificate(),
             "ORVELIN_TEST_UPDATE_KEY=" + hex(key.publicKey),
         })
        env.push_back(var);

    const std::string errors = machine.at("stderr.txt");
    Program player(root + "orvelin", env, errors);
    ASSERT_TRUE(player.running());
    std::vector<std::string> said;
    for (int i = 0; i < 3; ++i) said.push_back(player.line().value_or("(nothing)"));
    ASSERT_EQ(said, (std::vector<std::string>{
                        "started 1.0.0 " + root + "orvelin",
                        "box: Update available 1.1.0|Do you want to update the application now?",
                        "started 1.1.0 " + root + "orvelin",
                    }))
        << testenv::readFile(errors);
    // The new program asks the site in its turn, finds nothing newer, and is
    // then closed the way a desktop closes it.
    ASSERT_EQ(askedAgain.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready)
        << testenv::readFile(errors);
    EXPECT_EQ(player.terminate(), 0) << testenv::readFile(errors);
    EXPECT_FALSE(player.line().has_value());

    EXPECT_EQ(site.server.paths(), (std::vector<std::string>{
                                       "/download/Orvelin/version.txt",
                                       "/download/Orvelin/Orvelin-1.1.0-linux-x86_64.tar.gz.sig",
                                       "/download/Orvelin/Orvelin-1.1.0-linux-x86_64.tar.gz",
                                       "/download/Orvelin/version.txt",
                                   }));
    EXPECT_TRUE(testenv::readFile(root + "orvelin") == newProgram);
    // The settings as the program saved them on its way out (twice), in the user's file.
    const std::string settings = testenv::readFile(root + "Config/Option.ini");
    EXPECT_NE(settings.find("Volume=37"), std::string::npos) << settings;
    EXPECT_NE(settings.find("Language=English"), std::string::npos) << settings;
    EXPECT_EQ(testenv::readFile(root + "Playlist/mine.m3u"), mine);
    EXPECT_NE(testenv::readFile(root + "Playlist/default.m3u").find(sample), std::string::npos);
    EXPECT_EQ(testenv::readFile(root + "Music/notes.txt"), "the user's own");
    // Nothing stayed beside the program: no unpacked tree, no old one, no archive.
    EXPECT_EQ(place.entries(), std::vector<std::string>{"Orvelin"});
    EXPECT_EQ(testenv::TempDir::entriesOf(root),
              (std::vector<std::string>{"Config", "Language", "Music", "Playlist", "orvelin", "portable.ini"}));
}

}  // namespace
