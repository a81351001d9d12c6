/*
 * Tests command-line handling. It covers parsing into arguments, enqueued files, remote commands
 * and flags, and rejecting wrong lines. It also checks which lines need a running player, the help
 * text, and resolving arguments against the start folder. The last tests cover the calls forwarded
 * to a running player and the status formats. Every expectation is on the output of
 * ParseCommandLine or of the helpers that take its result.
 */
#include "app/commandline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using app::TRemoteCall;
using Args = std::vector<std::string>;

// One row gives the raw arguments and what the parse must yield. The two flags default to false,
// so most rows leave them out.
struct ParseCase {
    const char* name;
    Args args;
    Args arguments;
    Args enqueue;
    std::vector<TRemoteCall> commands;
    bool status = false, json = false;
};

// Seek values are seconds turned into microseconds: "-10" becomes -10000000, and "+2.5" becomes
// 2500000. A signed value becomes a relative Seek, while an unsigned one becomes an absolute
// SetPosition. Folder switches such as "/Add" stay plain arguments, and the toolkit's "-platform
// offscreen" is consumed together with its value.
TEST(CommandLine, ParsesFilesFoldersAndCommandsInOrder) {
    const ParseCase cases[] = {
        {"files", {"a.mp3", "dir/b.flac"}, {"a.mp3", "dir/b.flac"}, {}, {}},
        {"folder and switch", {"/music", "/Add"}, {"/music", "/Add"}, {}, {}},
        {"enqueue runs up to the next option",
         {"--enqueue", "a.mp3", "b.flac", "--next", "c.mp3"},
         {"c.mp3"},
         {"a.mp3", "b.flac"},
         {{"Next", {}}}},
        {"enqueue stops at a folder switch", {"--enqueue", "a.mp3", "/open"}, {"/open"}, {"a.mp3"}, {}},
        {"transport in order",
         {"--pause", "--play", "--play-pause", "--stop", "--next", "--previous"},
         {},
         {},
         {{"Pause", {}}, {"Play", {}}, {"PlayPause", {}}, {"Stop", {}}, {"Next", {}}, {"Previous", {}}}},
        {"seek back", {"--seek", "-10"}, {}, {}, {{"Seek", {"-10000000"}}}},
        {"seek forward with decimals", {"--seek=+2.5"}, {}, {}, {{"Seek", {"2500000"}}}},
        {"unsigned seek is a point", {"--seek", "75.25"}, {}, {}, {{"SetPosition", {"75250000"}}}},
        {"volume", {"--volume", "35"}, {}, {}, {{"SetVolume", {"35"}}}},
        {"status as JSON", {"--json", "--status"}, {}, {}, {}, true, true},
        {"the toolkit's options are its own", {"-platform", "offscreen", "-reverse", "x.mp3"}, {"x.mp3"}, {}, {}},
        {"after -- everything is an argument", {"--", "--next", "-x.mp3"}, {"--next", "-x.mp3"}, {}, {}},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.name);
        app::TCommandLine line = app::ParseCommandLine(c.args);
        // Every row here is a valid line, so no error text may appear.
        EXPECT_EQ(line.Error, "");
        EXPECT_EQ(line.Arguments, c.arguments);
        EXPECT_EQ(line.Enqueue, c.enqueue);
        EXPECT_EQ(line.Commands, c.commands);
        EXPECT_EQ(line.Status, c.status);
        EXPECT_EQ(line.Json, c.json);
    }
}

// Each line is wrong in one way. These include an unknown option, a missing value, a value that is
// not a number or is out of range, a sign on the volume, and a value given to an option that takes
// none. A lone --json or --grab without its value is also wrong.
TEST(CommandLine, WrongLinesAreErrorsThatCarryNothing) {
    const Args wrong[] = {
        {"--bogus"},         {"--seek"},         {"--seek", "abc"},       {"--seek", "1.2.3"},
        {"--seek", "+"},     {"--seek", "1."},   {"--seek", "1e3"},       {"--seek", "9999999999"},
        {"--volume", "101"}, {"--volume", "-1"}, {"--volume", "+5"},      {"--volume", "half"},
        {"--volume"},        {"--enqueue"},      {"--enqueue", "--next"}, {"--json"},
        {"--pause=1"},       {"--status=yes"},   {"a.mp3", "--grab"},     {"--enqueue="},
    };
    for (const Args& args : wrong) {
        app::TCommandLine line = app::ParseCommandLine(args);
        EXPECT_NE(line.Error, "") << args[0] << (args.size() > 1 ? " " + args[1] : "");
        // A wrong line yields nothing at all, even when a valid file comes before the wrong
        // option.
        EXPECT_TRUE(line.Arguments.empty() && line.Commands.empty() && line.Enqueue.empty());
    }
}

TEST(CommandLine, OnlyPlayFilesAndEnqueueMayStartAPlayer) {
    // Plain play and files or enqueue work without a player already running. Status and volume
    // need one. The developer aids consume their own values.
    EXPECT_FALSE(app::ParseCommandLine({"--play"}).NeedsRunningPlayer());
    EXPECT_FALSE(app::ParseCommandLine({"a.mp3", "--enqueue", "b.mp3"}).NeedsRunningPlayer());
    EXPECT_TRUE(app::ParseCommandLine({"--status"}).NeedsRunningPlayer());
    EXPECT_TRUE(app::ParseCommandLine({"--play", "--volume", "5"}).NeedsRunningPlayer());
    app::TCommandLine aids = app::ParseCommandLine({"--grab", "shot.png", "--window", "TForm2", "--page", "3"});
    EXPECT_TRUE(aids.DeveloperAids());
    EXPECT_EQ(*aids.Page, "3");
    EXPECT_TRUE(aids.Arguments.empty()) << "no value of an aid is a folder to open";
}

TEST(CommandLine, TheHelpListsEveryOption) {
    const std::string help = app::CommandLineHelp();
    // "--play " has its trailing space so that "--play-pause" alone cannot satisfy it. "status 3"
    // must appear somewhere in the help text.
    for (const char* option : {"/Open",    "/Add",   "--enqueue",  "--play ",         "--pause",         "--play-pause",
                               "--stop",   "--next", "--previous", "--seek",          "--volume",        "--status",
                               "--json",   "--help", "--version",  "--settings-path", "--language-keys", "--grab",
                               "--window", "--page", "status 3"})
        EXPECT_NE(help.find(option), std::string::npos) << option;
}

TEST(CommandLine, ArgumentsAreResolvedAgainstTheStartsFolder) {
    struct Case {
        std::string argument;
        std::optional<std::string> resolved;
    };
    const Case cases[] = {
        {"a.mp3", "/home/u/a.mp3"},
        {"../x/./b.flac", "/home/x/b.flac"},
        {"/abs//c.ogg", "/abs/c.ogg"},
        {"Music/", "/home/u/Music/"},
        {"/OPEN", "/OPEN"},
        {"/add", "/add"},
        {"file:///a%20b.mp3", "file:///a%20b.mp3"},
        {"file://otherhost/a.mp3", std::nullopt},
        {"http://radio.example/stream", std::nullopt},
        {"sftp://host/a.mp3", std::nullopt},
        {"a:b.mp3", "/home/u/a:b.mp3"},
        {"3://x", "/home/u/3:/x"},
        {"\xFF.mp3", "file:///home/u/%FF.mp3"},  // no UTF-8: spelled as a URL
        {std::string(20000, 'a'), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(app::ResolveArgument(c.argument, "/home/u"), c.resolved) << c.argument;
}

TEST(CommandLine, ASecondStartSendsOpenAndRaiseThenEnqueueThenCommandsThenStatus) {
    struct Case {
        const char* name;
        Args args;
        std::vector<TRemoteCall> calls;
    };
    // Whatever the order on the line, the calls go Open then Raise, then Enqueue, then the
    // transport commands, then Status. Raise carries the token. Enqueue alone does not raise, and
    // an empty line only raises.
    const Case cases[] = {
        {"a plain start brings the window up", {}, {{"Raise", {"tok"}}}},
        {"files", {"a.mp3", "/m", "/Open"}, {{"Open", {"/w/a.mp3", "/m", "/Open"}}, {"Raise", {"tok"}}}},
        {"enqueue does not raise", {"--enqueue", "a.mp3"}, {{"Enqueue", {"/w/a.mp3"}}}},
        {"everything",
         {"--status", "--next", "x.mp3", "--enqueue", "y.mp3", "--seek", "+1"},
         {{"Open", {"/w/x.mp3"}},
          {"Raise", {"tok"}},
          {"Enqueue", {"/w/y.mp3"}},
          {"Next", {}},
          {"Seek", {"1000000"}},
          {"Status", {}}}},
        {"what no player takes is passed over", {"http://a/b", "c.mp3"}, {{"Open", {"/w/c.mp3"}}, {"Raise", {"tok"}}}},
    };
    for (const Case& c : cases) {
        app::TForwardedCalls out = app::CallsForRunningPlayer(app::ParseCommandLine(c.args), "/w", "tok");
        EXPECT_EQ(out.Calls, c.calls) << c.name;
        // Every forwarded call must also pass the same check the receiving player applies.
        for (const TRemoteCall& call : out.Calls) EXPECT_TRUE(app::remote::Check(call).Ok()) << c.name;
    }
    // Arguments that resolve to nothing are reported as skipped instead of being sent.
    EXPECT_EQ(app::CallsForRunningPlayer(app::ParseCommandLine({"http://a/b"}), "/w", "").Skipped, Args{"http://a/b"});
    // A token that is no UTF-8 is dropped, not sent to be refused.
    EXPECT_EQ(app::CallsForRunningPlayer(app::ParseCommandLine({}), "/w", "\xFF").Calls[0].Args, Args{""});
}

// The line is tab-separated, with tabs and newlines inside fields turned into spaces. JSON escapes
// those characters instead and gives times in seconds with three decimals.
TEST(CommandLine, StatusReadsAsALineAndAsJson) {
    app::TPlayerStatus s;
    s.State = "playing";
    s.PositionUs = 83'400'000;
    s.LengthUs = 3'723'000'000;
    s.Title = "Tab\there";
    s.Artist = "Line\nbreak";
    s.Album = "Q\"uote\\";
    s.File = "/m/\x01.mp3";
    s.Row = 2;
    s.Rows = 10;
    // 83400000 µs reads as "1:23", and 3723000000 µs gets an hour field, "1:02:03".
    EXPECT_EQ(app::StatusLine(s), "playing\t1:23\t1:02:03\tTab here\tLine break\tQ\"uote\\");
    EXPECT_EQ(app::StatusJson(s),
              "{\"state\":\"playing\",\"position\":83.400,\"length\":3723.000,"
              "\"title\":\"Tab\\there\",\"artist\":\"Line\\nbreak\",\"album\":\"Q\\\"uote\\\\\","
              "\"file\":\"/m/\\u0001.mp3\",\"row\":2,\"rows\":10}");
    app::TPlayerStatus stopped;
    // A default status is "stopped", with position 0:00, "-" for the unknown length, and empty
    // text fields.
    EXPECT_EQ(app::StatusLine(stopped), "stopped\t0:00\t-\t\t\t");
}

}  // namespace
