/*
 * Runs a real icecast2 server and ffmpeg sources as child processes for streaming tests. At
 * construction, Icecast writes a config into its TempDir, optionally with a TLS listener and a
 * self-signed certificate. start() spawns the server and polls its status page until it answers.
 * feed and feedOggTitles then spawn ffmpeg sources that push audio to a mount, and return once
 * that mount answers 200. setTitle changes a mount's metadata through the admin interface. stop(),
 * also run by the destructor, clears the sources and then stops the server, which ChildProcess
 * ends with SIGTERM and waitpid. statusLine is the small HTTP/1.0 client every readiness check
 * uses.
 */
#include "support/icecast.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <chrono>
#include <thread>

#include "support/files.h"
#include "support/process.h"

// environ passes the test's own environment to each spawned child.
extern char** environ;

namespace testenv {

namespace {

constexpr const char* kSourcePassword = "sourcepw";
constexpr const char* kAdminAuth = "YWRtaW46YWRtaW5wdw==";  // admin:adminpw

// Binding port 0 gets a free port from the kernel; the socket is closed at once so the server can
// bind that port.
int freePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

// Waits for a server to come up: each try is an event (an answer or a
// refusal); the bound only catches a server that never starts.
template <class F>
bool within30s(F&& ready) {
    // A 50 ms pause between tries, so about 600 tries at most.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < end) {
        if (ready()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::string& log) {
    std::vector<char*> args;
    // The argv strings must outlive the spawn; the const_cast only fits posix_spawnp's char*
    // parameter.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stdin reads /dev/null, and stdout and stderr both append to the log file.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    // posix_spawnp searches PATH for args[0]; on failure pid_ is left unchanged.
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) == 0) pid_ = pid;
    posix_spawn_file_actions_destroy(&actions);
}

ChildProcess& ChildProcess::operator=(ChildProcess&& o) noexcept {
    if (this != &o) {
        // Any process this object holds is stopped first; o is then emptied so its own stop does
        // nothing.
        stop();
        pid_ = o.pid_;
        o.pid_ = -1;
    }
    return *this;
}

void ChildProcess::stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    // Marked gone after reaping, so a second stop does nothing.
    pid_ = -1;
}

bool Icecast::available() { return ::access("/usr/bin/icecast2", X_OK) == 0; }

// port_ is chosen before the config is written, since the config names it.
Icecast::Icecast(bool tls) : port_(freePort()) {
    // Run as root, the server insists on changing to its own user, which must
    // be able to write its logs.
    ::chmod(dir_.path.c_str(), 0777);
    ::mkdir((dir_.path + "log/").c_str(), 0777);
    ::chmod((dir_.path + "log/").c_str(), 0777);
    // Both stay empty without TLS or when openssl fails, so the config then has only the plain
    // listener.
    std::string tlsSocket, tlsPaths;
    if (tls) {
        tlsPort_ = freePort();
        Output made =
            run("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 -addext "
                "subjectAltName=IP:127.0.0.1 -keyout " +
                dir_.at("key.pem") + " -out " + certificate());
        if (made.status == 0) {
            // Certificate and key go into one file, certificate first, which the config's
            // ssl-certificate entry names.
            dir_.file("icecast.pem", readFile(certificate()) + readFile(dir_.at("key.pem")));
            ::chmod(dir_.at("icecast.pem").c_str(), 0644);
            tlsSocket = "<listen-socket><port>" + std::to_string(tlsPort_) +
                        "</port><bind-address>127.0.0.1</bind-address><ssl>1</ssl></listen-socket>";
            tlsPaths = "<ssl-certificate>" + dir_.at("icecast.pem") + "</ssl-certificate>";
        }
    }
    // The server is told to switch to the icecast2 user and group only when the test runs as root.
    std::string owner =
        ::geteuid() == 0 ? "<changeowner><user>icecast2</user><group>icecast</group></changeowner>" : "";
    dir_.file("icecast.xml",
              "<icecast><location>test</location><admin>test@localhost</admin>"
              "<limits><clients>20</clients><sources>4</sources><queue-size>524288</queue-size>"
              "<client-timeout>30</client-timeout><header-timeout>15</header-timeout>"
              "<source-timeout>10</source-timeout><burst-on-connect>1</burst-on-connect>"
              "<burst-size>65536</burst-size></limits>"
              "<authentication><source-password>" +
                  std::string(kSourcePassword) +
                  "</source-password><admin-user>admin</admin-user><admin-password>adminpw</admin-password>"
                  "</authentication><hostname>127.0.0.1</hostname>"
                  "<listen-socket><port>" +
                  std::to_string(port_) + "</port><bind-address>127.0.0.1</bind-address></listen-socket>" + tlsSocket +
                  "<fileserve>0</fileserve>"
                  "<paths><basedir>" +
                  dir_.path + "</basedir><logdir>" + dir_.path +
                  "log</logdir><webroot>/usr/share/icecast2/web</webroot>"
                  "<adminroot>/usr/share/icecast2/admin</adminroot>" +
                  tlsPaths +
                  "</paths>"
                  "<logging><accesslog>access.log</accesslog><errorlog>error.log</errorlog><loglevel>3</loglevel>"
                  "</logging><security><chroot>0</chroot>" +
                  owner + "</security></icecast>\n");
}

Icecast::~Icecast() { stop(); }

bool Icecast::start() {
    // Move-assignment stops any server this object already runs before keeping the new one.
    server_ = ChildProcess({"icecast2", "-c", dir_.path + "icecast.xml"}, dir_.path + "server.out");
    // Ready once /status-json.xsl gives any status line; a refused connection gives an empty line
    // and the poll goes on.
    return server_.running() && within30s([&] { return !statusLine(port_, "/status-json.xsl").empty(); });
}

void Icecast::stop() {
    // Sources are cleared before the server stops.
    sources_.clear();
    server_.stop();
}

std::string Icecast::url(const std::string& mount) const { return "http://127.0.0.1:" + std::to_string(port_) + mount; }

std::string Icecast::httpsUrl(const std::string& mount) const {
    return "https://127.0.0.1:" + std::to_string(tlsPort_) + mount;
}

bool Icecast::feed(const std::string& mount, const std::string& format, const std::string& station) {
    // A 440 Hz stereo sine from lavfi, paced in real time by -re.
    std::vector<std::string> args = {
        "ffmpeg", "-nostdin", "-v", "error", "-re", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100",
        "-ac",    "2"};
    // Any format other than "ogg" is sent as 128k MP3.
    if (format == "ogg") {
        args.insert(args.end(), {"-c:a", "libvorbis", "-b:a", "96k", "-content_type", "application/ogg", "-f", "ogg"});
    } else {
        args.insert(args.end(), {"-c:a", "libmp3lame", "-b:a", "128k", "-content_type", "audio/mpeg", "-f", "mp3"});
    }
    args.insert(args.end(),
                {"-ice_name", station, "-ice_genre", "Testing",
                 "icecast://source:" + std::string(kSourcePassword) + "@127.0.0.1:" + std::to_string(port_) + mount});
    // Each call adds a source, and all of them append to the same ffmpeg.out.
    sources_.emplace_back(args, dir_.path + "ffmpeg.out");
    return within30s([&] { return statusLine(port_, mount).find(" 200 ") != std::string::npos; });
}

bool Icecast::feedOggTitles(const std::string& mount, const std::vector<std::string>& titles, double seconds,
                            const std::string& station) {
    const std::string chain = dir_.path + "chain.ogg";
    std::string bytes;
    for (size_t i = 0; i < titles.size(); ++i) {
        const std::string& t = titles[i];
        // Splits at the first " - "; "A - B - C" gives artist "A" and title "B - C", and a title
        // without the separator has an empty artist.
        size_t dash = t.find(" - ");
        std::string artist = dash == std::string::npos ? "" : t.substr(0, dash);
        std::string title = dash == std::string::npos ? t : t.substr(dash + 3);
        std::string part = dir_.path + "part" + std::to_string(i) + ".ogg";
        // A serial number of its own for each stream, as in a real chain.
        if (!ffmpeg("-f lavfi -i sine=frequency=440:sample_rate=44100:duration=" + std::to_string(seconds) +
                    " -ac 2 -c:a libvorbis -b:a 64k -serial_offset " + std::to_string(1000 * (i + 1)) +
                    " -metadata ARTIST=" + shellQuote(artist) + " -metadata TITLE=" + shellQuote(title) + " " +
                    shellQuote(part)))
            return false;
        // The parts are joined byte for byte into a chained Ogg file with one logical stream per
        // title.
        bytes += readFile(part);
    }
    writeFile(chain, bytes);
    // ffmpeg would remux a chain into one stream: send its bytes as they are,
    // as raw 8-bit "samples" at the chain's own byte rate.
    const auto rate = static_cast<long>(static_cast<double>(bytes.size()) / (seconds * titles.size())) + 1;
    // The byte rate is bytes per second of audio, plus one. For example, 120000 bytes over 2
    // titles of 3 s gives 20001, so -re sends each part in about its own duration. -stream_loop -1
    // repeats the chain.
    std::vector<std::string> args = {"ffmpeg", "-nostdin", "-v", "error", "-re", "-stream_loop", "-1"};
    args.insert(args.end(), {"-f", "u8", "-ar", std::to_string(rate), "-ac", "1", "-i", chain});
    // u8 in and out with -c copy passes the bytes through unchanged under an Ogg content type.
    args.insert(args.end(), {"-c", "copy", "-f", "u8", "-content_type", "application/ogg", "-ice_name", station});
    args.push_back("icecast://source:" + std::string(kSourcePassword) + "@127.0.0.1:" + std::to_string(port_) + mount);
    sources_.emplace_back(args, dir_.path + "ffmpeg-chain.out");
    return within30s([&] { return statusLine(port_, mount).find(" 200 ") != std::string::npos; });
}

bool Icecast::setTitle(const std::string& mount, const std::string& title) {
    std::string song;
    // Percent-encodes every byte except ASCII letters and digits, so "A b" becomes "A%20b".
    for (unsigned char c : title) {
        if (std::isalnum(c)) {
            song += static_cast<char>(c);
        } else {
            char hex[4];
            // The buffer fits "%", two hex digits and the terminating NUL.
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            song += hex;
        }
    }
    // Authenticates with Basic auth from kAdminAuth; success is a 200 status line.
    std::string line = statusLine(port_, "/admin/metadata?mount=" + mount + "&mode=updinfo&song=" + song,
                                  std::string("Authorization: Basic ") + kAdminAuth + "\r\n");
    return line.find(" 200 ") != std::string::npos;
}

std::string Icecast::errorLog() const { return readFile(dir_.path + "log/error.log"); }

std::string statusLine(int port, const std::string& path, const std::string& extraHeaders) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    timeval tv{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    std::string line;
    // A refused connection yields an empty string, which the readiness polls treat as not up yet.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        std::string request = "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n" + extraHeaders + "\r\n";
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        char buf[512];
        // Reads until the first CRLF; a reply cut off before one returns whatever arrived.
        while (line.find("\r\n") == std::string::npos) {
            ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            line.append(buf, static_cast<size_t>(n));
        }
        line = line.substr(0, line.find("\r\n"));
    }
    ::close(fd);
    return line;
}

}  // namespace testenv
