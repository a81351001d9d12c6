/*
 * Tests the remote-call layer between a second start and the running player. Check accepts or
 * rejects each call by method and arguments. EncodeRequest and EncodeReply build length-prefixed
 * frames that DecodeFrame splits back into strings. RequestFromStrings and ReplyFromStrings turn
 * those strings back into calls and replies. The status record travels as a flat list of keys and
 * values.
 */
#include "app/remotecall.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

namespace remote = app::remote;
using app::TRemoteCall;

TEST(RemoteCall, EveryMessageIsCheckedBeforeThePlayerSeesIt) {
    struct Case {
        TRemoteCall call;
        const char* error;  // nullptr: accepted
    };
    // One byte over the per-argument limit.
    const std::string tooLong(remote::kMaxArgumentBytes + 1, 'a');
    // Method names are case-sensitive. Seek takes one signed integer with no spaces that must fit
    // in range, SetPosition takes no negatives, and the volume must lie in 0..100. Raise needs one
    // argument without NUL. Open and Enqueue take absolute paths, switches or this host's file
    // URLs. NUL bytes, bytes that are not UTF-8, over-long arguments, too many arguments and too
    // large a total are all refused.
    const Case cases[] = {
        {{"Open", {"/m/a.mp3", "/m", "/Add", "file:///m/b%20c.mp3"}}, nullptr},
        {{"Open", {}}, nullptr},
        {{"Enqueue", {"/m/a.mp3"}}, nullptr},
        {{"Raise", {""}}, nullptr},
        {{"Next", {}}, nullptr},
        {{"Seek", {"-5000000"}}, nullptr},
        {{"SetPosition", {"0"}}, nullptr},
        {{"SetVolume", {"100"}}, nullptr},
        {{"Status", {}}, nullptr},
        {{"Launch", {}}, remote::kErrorUnknownMethod},
        {{"", {}}, remote::kErrorUnknownMethod},
        {{"next", {}}, remote::kErrorUnknownMethod},
        {{"Next", {"x"}}, remote::kErrorInvalidArgs},
        {{"Seek", {}}, remote::kErrorInvalidArgs},
        {{"Seek", {"1", "2"}}, remote::kErrorInvalidArgs},
        {{"Seek", {"ten"}}, remote::kErrorInvalidArgs},
        {{"Seek", {" 10"}}, remote::kErrorInvalidArgs},
        {{"Seek", {"99999999999999999999"}}, remote::kErrorInvalidArgs},
        {{"SetPosition", {"-1"}}, remote::kErrorInvalidArgs},
        {{"SetVolume", {"101"}}, remote::kErrorInvalidArgs},
        {{"SetVolume", {"-3"}}, remote::kErrorInvalidArgs},
        {{"Raise", {}}, remote::kErrorInvalidArgs},
        {{"Raise", {std::string("a\0b", 3)}}, remote::kErrorInvalidArgs},
        {{"Enqueue", {}}, remote::kErrorInvalidArgs},
        // Paths only, absolute: the player has no working folder of the sender's.
        {{"Open", {"relative.mp3"}}, remote::kErrorInvalidArgs},
        {{"Open", {"http://radio.example/"}}, remote::kErrorInvalidArgs},
        {{"Open", {"file://otherhost/a.mp3"}}, remote::kErrorInvalidArgs},
        {{"Open", {"$(touch /tmp/x)"}}, remote::kErrorInvalidArgs},
        {{"Open", {""}}, remote::kErrorInvalidArgs},
        {{"Enqueue", {"/m/\xFF.mp3"}}, remote::kErrorInvalidArgs},
        {{"Enqueue", {std::string("/m/a\0.mp3", 9)}}, remote::kErrorInvalidArgs},
        {{"Enqueue", {"/" + tooLong}}, remote::kErrorInvalidArgs},
        {{"Open", std::vector<std::string>(remote::kMaxArguments + 1, "/a")}, remote::kErrorInvalidArgs},
        {{"Open", std::vector<std::string>(300, "/" + std::string(remote::kMaxArgumentBytes - 1, 'a'))},
         remote::kErrorInvalidArgs},
    };
    for (const Case& c : cases) {
        app::TRemoteReply r = remote::Check(c.call);
        // The label is cut to 40 bytes so long arguments do not flood the failure message.
        const std::string what = c.call.Method + (c.call.Args.empty() ? "" : " " + c.call.Args[0].substr(0, 40));
        if (!c.error) {
            EXPECT_TRUE(r.Ok()) << what << ": " << r.ErrorText;
        } else {
            // A refusal must carry both the expected error name and a non-empty text.
            EXPECT_EQ(r.ErrorName, c.error) << what;
            EXPECT_FALSE(r.ErrorText.empty()) << what;
        }
    }
}

TEST(RemoteCall, FramesCarryCallsAndRepliesAcrossAnySplit) {
    // A non-ASCII character and an empty string show that both survive framing.
    const TRemoteCall call{"Open", {"/m/ä b.mp3", std::string(), "/Add"}};
    const app::TRemoteReply replies[] = {app::TRemoteReply{"", "", {"state", "playing"}},
                                         app::TRemoteReply::Error(remote::kErrorBusy, "later")};
    std::string stream = remote::EncodeRequest(call);
    const size_t first = stream.size();
    for (const auto& r : replies) stream += remote::EncodeReply(r);

    // Every prefix of the first frame is only incomplete.
    std::vector<std::string> strings;
    size_t used = 0;
    // No prefix shorter than the whole first frame may decode, not even one that ends between
    // strings.
    for (size_t cut = 0; cut < first; ++cut)
        ASSERT_EQ(remote::DecodeFrame(std::string_view(stream).substr(0, cut), strings, used),
                  remote::TFrame::Incomplete)
            << cut;
    ASSERT_EQ(remote::DecodeFrame(stream, strings, used), remote::TFrame::Complete);
    // used counts only the first frame's bytes, leaving the replies behind it untouched.
    EXPECT_EQ(used, first);
    EXPECT_EQ(remote::RequestFromStrings(strings), call);

    std::string_view rest = std::string_view(stream).substr(first);
    for (const auto& expected : replies) {
        ASSERT_EQ(remote::DecodeFrame(rest, strings, used), remote::TFrame::Complete);
        std::optional<app::TRemoteReply> r = remote::ReplyFromStrings(strings);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->ErrorName, expected.ErrorName);
        EXPECT_EQ(r->ErrorText, expected.ErrorText);
        EXPECT_EQ(r->Values, expected.Values);
        // Advancing by used steps to the next frame in the same buffer.
        rest.remove_prefix(used);
    }
    EXPECT_TRUE(rest.empty());
}

// Four bytes, low byte first, as the frames' length and count fields are written in these cases.
std::string u32(uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }

TEST(RemoteCall, BrokenFramesAreMalformedAtOnce) {
    // A frame is laid out as a payload length, then a string count, then each string's length and
    // bytes. Each case breaks one of these rules. The oversized length and the HTTP text must fail
    // from the header alone, without waiting for more bytes.
    const std::string cases[] = {
        "GET / HTTP/1.1\r\n\r\n",                     // garbage: an absurd length
        u32(remote::kMaxFrameBytes + 1),              // too long, said before it is sent
        u32(2) + "ab",                                // no room for the count
        u32(4) + u32(2),                              // two strings announced, none there
        u32(8) + u32(1) + u32(100),                   // a string longer than the payload
        u32(12) + u32(1) + u32(1) + "x" + "xyz",      // bytes left over
        u32(8) + u32(0xFFFFFFFF) + u32(0),            // a count no payload could hold
        u32(12) + u32(1) + u32(0xFFFFFFFF) + "abcd",  // a length that would wrap
    };
    for (const std::string& bytes : cases) {
        std::vector<std::string> strings;
        size_t used = 0;
        EXPECT_EQ(remote::DecodeFrame(bytes, strings, used), remote::TFrame::Malformed);
    }
    // An empty list is no request. Reply lists must have a known shape, so "maybe" and an error
    // missing its name or text are both refused.
    EXPECT_FALSE(remote::RequestFromStrings({}));
    for (const std::vector<std::string>& r :
         {std::vector<std::string>{}, {"maybe"}, {"error", "only name"}, {"error", "", "no name"}})
        EXPECT_FALSE(remote::ReplyFromStrings(r));
}

// Random bytes never read past the buffer or give a frame longer than it.
TEST(RemoteCall, RandomBytesNeverReadPastTheBuffer) {
    // The fixed seed makes every run draw the same 20000 inputs.
    std::mt19937 random(28);
    for (int i = 0; i < 20000; ++i) {
        std::string bytes(random() % 40, '\0');
        // One byte in four is zero, so counts and lengths often come out small enough to be tried.
        for (char& b : bytes) b = static_cast<char>(random() % 4 == 0 ? 0 : random());
        // Odd rounds get a length header matching the rest of the buffer, so those inputs reach
        // the count and string checks.
        if (bytes.size() >= 4 && i % 2) bytes.replace(0, 4, u32(static_cast<uint32_t>(bytes.size() - 4)));
        std::vector<std::string> strings;
        size_t used = 0;
        if (remote::DecodeFrame(bytes, strings, used) == remote::TFrame::Complete) {
            EXPECT_LE(used, bytes.size());
        }
    }
}

TEST(RemoteCall, StatusTravelsAsKeysAndValues) {
    app::TPlayerStatus s;
    s.State = "paused";
    s.PositionUs = 1'500'000;
    s.LengthUs = 61'000'000;
    s.Title = "T";
    s.Artist = "A";
    s.Album = "B";
    s.File = "/m/t.mp3";
    s.Row = 3;
    s.Rows = 7;
    // A status must come back equal after the round trip through keys and values.
    EXPECT_EQ(app::TPlayerStatus::FromValues(s.ToValues()), s);
    std::vector<std::string> newer = s.ToValues();
    newer.insert(newer.end(), {"rating", "5"});
    EXPECT_EQ(app::TPlayerStatus::FromValues(newer), s) << "a key of a newer player is passed over";
    // A number that does not parse, a row count too large, or a key left without a value each
    // rejects the whole list.
    EXPECT_FALSE(app::TPlayerStatus::FromValues({"position", "soon"}));
    EXPECT_FALSE(app::TPlayerStatus::FromValues({"rows", "99999999999"}));
    EXPECT_FALSE(app::TPlayerStatus::FromValues({"state"}));
}

}  // namespace
