// The command line: what a start asks for, the help that lists it, the
// calls a second start hands to the running player, and how it prints
// what Status answers.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/remotecall.h"

namespace app {

struct TCommandLine {
    // A wrong command line: what is wrong. Nothing else counts then.
    std::string Error;
    bool Help = false, Version = false, LanguageKeys = false, SettingsPath = false;
    // Developer aids; they need a player of their own.
    std::optional<std::string> Grab, Window, Page;
    // Files, folders, "/Open" and "/Add" as given, in order.
    std::vector<std::string> Arguments;
    std::vector<std::string> Enqueue;
    // The commands for the player in the order given (Status apart).
    std::vector<TRemoteCall> Commands;
    bool Status = false, Json = false;

    bool Play() const;
    bool DeveloperAids() const { return Grab || Window || Page; }
    // --status, or a command other than --play: a start with these never
    // starts a player of its own.
    bool NeedsRunningPlayer() const;
};

// args: without the program itself. Single-dash arguments other than -h are
// the toolkit's own options and are left to it, with the value of those
// that take one.
TCommandLine ParseCommandLine(const std::vector<std::string>& args);

// Every option, for --help.
std::string CommandLineHelp();

// "+10", "-2.5": a move of that many seconds; "75": that point of the track.
// nullopt when the text is no such number.
std::optional<TRemoteCall> SeekCall(const std::string& text);

// The argument as the running player takes it: "/Open" and "/Add" as they
// are, a file:// URL as it is, a path made absolute against cwd and tidied,
// and a path that is no UTF-8 as a file:// URL. nullopt for what no player
// takes: another scheme ("http://...") or a broken file URL.
std::optional<std::string> ResolveArgument(const std::string& argument, const std::string& cwd);

struct TForwardedCalls {
    std::vector<TRemoteCall> Calls;
    std::vector<std::string> Skipped;  // arguments ResolveArgument refused
};
// What a second start sends, in order: Open with the arguments and Raise
// with the desktop's activation token (a plain start raises too), Enqueue,
// the commands, then Status.
TForwardedCalls CallsForRunningPlayer(const TCommandLine& line, const std::string& cwd,
                                      const std::string& activationToken);

// State, position, length, title, artist and album, separated by tabs
// (times as m:ss or h:mm:ss, "-" for no length); tabs and line breaks in
// the texts become spaces.
std::string StatusLine(const TPlayerStatus& status);
// One JSON object: those and the file, its row and the number of rows,
// times in seconds.
std::string StatusJson(const TPlayerStatus& status);

// Exit statuses of a start that talks to the player.
inline constexpr int kExitRefused = 1;     // the player refused a command, or cannot be reached
inline constexpr int kExitUsage = 2;       // a wrong command line
inline constexpr int kExitNotRunning = 3;  // no player runs

}  // namespace app
