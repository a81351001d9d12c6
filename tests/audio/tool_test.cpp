/*
 * Tests the command-line audio tool by running its built binary as a child process and checking
 * its exit status, its standard output (JSON for "info") and the files it writes. Inputs are WAV
 * files from writeWav, files encoded by ffmpeg, and loopback servers that play a station or serve
 * a playlist pointing at one. Across these tests status 0 is success, 1 a failure with a file,
 * network or filter, and 2 a malformed command line.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include "support/engine.h"
#include "support/files.h"
#include "support/httpserver.h"
#include "support/process.h"
#include "support/tempdir.h"
#include "support/wav.h"

namespace audio::test {
using namespace testenv;
namespace {

// ORVELIN_BINARY_DIR has to be defined at compile time, and the tool must already be built at this
// path before the tests run.
const std::string kTool = std::string(ORVELIN_BINARY_DIR) + "/src/audio/tool/orvelin-audio";

// The tool's exit status; its standard output goes to out.
int tool(const std::string& args, std::string* out = nullptr) {
    // The arguments are pasted into one command line as text, so a caller whose argument holds a
    // space must quote it, as the station test does.
    Output r = run(kTool + " " + args);
    if (out) *out = r.out;
    return r.status;
}

TEST(Tool, InfoAndRender) {
    TempDir dir;
    writeWav(dir.at("tone.wav"), 44100, 2, 16, 44100,
             [](int64_t n, int) { return 0.5 * std::sin(2 * M_PI * 1000 * n / 44100.0); });
    std::string json;
    ASSERT_EQ(tool("info " + dir.at("tone.wav"), &json), 0);
    EXPECT_NE(json.find("\"creator\": \"StreamCreateFile\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"rate\": 44100"), std::string::npos);
    // 352800 is 44100 frames × 2 channels × 4 bytes, which matches 4-byte decoded samples rather
    // than the file's 16-bit ones.
    EXPECT_NE(json.find("\"length_bytes\": 352800"), std::string::npos);
    EXPECT_NE(json.find("\"length_seconds\": 1.000000"), std::string::npos);

    // The 1 kHz band at -12 dB, for half a second, through the player's chain.
    std::string out = dir.at("out.wav");
    ASSERT_EQ(tool("render " + dir.at("tone.wav") + " " + out + " --eq 0,0,0,0,-12,0,0,0,0,0 --seconds 0.5"), 0);
    std::string bytes = readFile(out);
    // 44 bytes of header plus 22050 frames (0.5 s at 44100 Hz) of 2 channels × 4-byte floats.
    ASSERT_EQ(bytes.size(), 44u + 22050u * 8);
    EXPECT_EQ(std::string(bytes.data(), 4), "RIFF");
    uint16_t format;
    // Offset 20 of the 44-byte WAVE header holds the format tag, where 3 means IEEE float.
    std::memcpy(&format, bytes.data() + 20, 2);
    EXPECT_EQ(format, 3);  // float
    std::vector<float> frames(22050 * 2);
    std::memcpy(frames.data(), bytes.data() + 44, frames.size() * 4);
    // The measured 1 kHz amplitude is compared with the source's 0.5 in decibels, and it must come
    // within 0.3 dB of the -12 asked for.
    EXPECT_NEAR(20 * std::log10(toneAmplitude(frames, 11025, 11025, 1000, 44100) / 0.5), -12, 0.3);
}

TEST(Tool, FailuresLeaveNoFile) {
    TempDir dir;
    std::string out = dir.at("out.wav");
    // A missing input gives status 1, and neither the output nor its ".part" file may be left
    // behind.
    EXPECT_EQ(tool("render " + dir.at("missing.wav") + " " + out), 1);
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_FALSE(std::filesystem::exists(out + ".part"));
    EXPECT_EQ(tool("info " + dir.at("missing.wav")), 1);
    // Two values where ten bands are expected is a usage error, status 2.
    EXPECT_EQ(tool("render a b --eq 1,2"), 2);
    EXPECT_EQ(tool("render a b --fx wobble"), 1);  // the file is checked first
    EXPECT_EQ(tool("frobnicate"), 2);
    writeWav(dir.at("a.wav"), 8000, 1, 16, 800, [](int64_t, int) { return 0.0; });
    // A readable input with an unwritable output path still fails with status 1.
    EXPECT_EQ(tool("render " + dir.at("a.wav") + " " + dir.at("no/such/dir/out.wav")), 1);
}

// A station checked from the command line: through its playlist file, with
// its name, bit rate and title.
TEST(Tool, InfoOfAStation) {
    TempDir dir;
    ASSERT_TRUE(
        ffmpeg("-f lavfi -i sine=frequency=500:duration=2 -ac 2 -c:a libmp3lame -b:a 128k " + dir.at("radio.mp3")));
    const std::string body = readFile(dir.at("radio.mp3"));
    LoopbackServer radio([&](int fd, const std::string&) {
        // The title holds "; ", so the test checks that it is not cut at the first semicolon.
        serveIcy(fd, "ICY 200 OK\r\nicy-name:Rock FM\r\nicy-br:128\r\nicy-metaint:4096\r\n\r\n", body, 4096,
                 std::vector<std::string>(20, "StreamTitle='Sting; The Police - Roxanne';StreamUrl='';"));
    });
    LoopbackServer list([&](int fd, const std::string&) {
        LoopbackServer::send(fd,
                             "HTTP/1.0 200 OK\r\nContent-Type: application/xspf+xml\r\n\r\n"
                             "<playlist version=\"1\" xmlns=\"http://xspf.org/ns/0/\"><trackList><track><location>" +
                                 radio.url("/live") + "</location></track></trackList></playlist>");
    });
    std::string json;
    ASSERT_EQ(tool("info " + list.url("/station.xspf"), &json), 0);
    EXPECT_NE(json.find("\"station\": \"Rock FM\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"bitrate_kbps\": \"128\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"title\": \"Sting; The Police - Roxanne\""), std::string::npos) << json;

    LoopbackServer missing(
        [](int fd, const std::string&) { LoopbackServer::send(fd, "HTTP/1.0 404 Not Found\r\n\r\n"); });
    EXPECT_EQ(tool("info " + missing.url("/gone.mp3")), 1);
}

// The URL goes out as the player sends it (a space and non-ASCII letters
// percent-encoded), a station that names no bit rate gets the player's
// estimate from its sample rate, and a password in the URL is not printed.
TEST(Tool, InfoOfAStationAsThePlayerShowsIt) {
    TempDir dir;
    ASSERT_TRUE(
        ffmpeg("-f lavfi -i sine=frequency=500:duration=2:sample_rate=48000 -ac 2 -c:a flac " + dir.at("radio.flac")));
    const std::string body = readFile(dir.at("radio.flac"));
    LoopbackServer radio(
        [&](int fd, const std::string&) { serveIcy(fd, "ICY 200 OK\r\nicy-name:Lossless FM\r\n\r\n", body, 0, {}); });
    std::string url = radio.url("/мой поток");
    std::string json;
    ASSERT_EQ(tool("info 'http://dj:secret@" + url.substr(7) + "'", &json), 0);
    ASSERT_EQ(radio.requests().size(), 1u);
    // The request line must carry the path percent-encoded, byte by byte from its UTF-8 form.
    EXPECT_EQ(radio.requests()[0].rfind("GET /%D0%BC%D0%BE%D0%B9%20%D0%BF%D0%BE%D1%82%D0%BE%D0%BA ", 0), 0u)
        << radio.requests()[0];
    EXPECT_NE(json.find("\"station\": \"Lossless FM\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"bitrate_kbps\": \"192\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"rate\": 48000"), std::string::npos) << json;
    EXPECT_EQ(json.find("secret"), std::string::npos) << json;
    // The printed URL is the unencoded one, without the credentials.
    EXPECT_NE(json.find("\"url\": \"" + url + "\""), std::string::npos) << json;
}

}  // namespace
}  // namespace audio::test
