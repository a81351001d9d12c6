/*
 * Turns the program's arguments into a TCommandLine, and turns that into the ordered calls a
 * second start sends to the running player. ParseCommandLine scans the arguments once, left to
 * right, collecting files, the --enqueue lists, flags and player commands, with SeekCall turning
 * --seek text into microseconds. CallsForRunningPlayer passes every file through ResolveArgument,
 * which makes paths absolute against the caller's working folder and refuses other URL schemes,
 * then lines up Open, Raise, Enqueue, the commands and Status in that order. StatusLine and
 * StatusJson format the fields of a Status answer for printing.
 */
#include "app/commandline.h"

#include <cinttypes>
#include <cstdio>
#include <filesystem>

#include "common/fileurl.h"
#include "common/text.h"

namespace app {

namespace {
// The toolkit's options that take a value (the next argument).
bool toolkitOptionWithValue(std::string_view arg) {
    // Exact matches only, so "-style=fusion" carries its own value and the next argument is not
    // skipped; true means the caller also consumes the following argument.
    for (const char* o :
         {"-platform", "-platformpluginpath", "-platformtheme", "-plugin", "-qwindowgeometry", "-qwindowicon",
          "-qwindowtitle", "-style", "-stylesheet", "-session", "-display", "-geometry", "-title", "-name"})
        if (arg == o) return true;
    return false;
}

// Case does not matter: "/open" and "/ADD" count as folder switches too.
bool folderSwitch(std::string_view arg) {
    return common::equalsNoCase(arg, "/Open") || common::equalsNoCase(arg, "/Add");
}

// "1:05", "1:02:03": minutes and seconds, hours when there are any.
std::string clock(int64_t us) {
    // Negative times clamp to zero and fractions of a second are dropped: 3723500000 us gives s =
    // 3723 and "1:02:03", 65000000 us gives "1:05"; minutes are not padded in the short form.
    int64_t s = us < 0 ? 0 : us / 1000000;
    char text[32];
    if (s >= 3600) std::snprintf(text, sizeof text, "%" PRId64 ":%02d:%02d", s / 3600, int(s / 60 % 60), int(s % 60));
    else std::snprintf(text, sizeof text, "%d:%02d", int(s / 60), int(s % 60));
    return text;
}

// Keeps each text inside its own field, so a status line always splits into six tab-separated
// parts.
std::string oneLine(std::string s) {
    for (char& c : s)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return s;
}

// Three decimals, no clamping: 1500000 us gives "1.500", and a negative value keeps its minus
// sign.
std::string seconds(int64_t us) {
    char text[40];
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(us) / 1e6);
    return text;
}
}  // namespace

// True when any --play was given, wherever it stands among the other commands.
bool TCommandLine::Play() const {
    for (const TRemoteCall& c : Commands)
        if (c.Method == "Play") return true;
    return false;
}

// Files and --enqueue alone return false, as does a line with only --play, so those may start a
// player of their own.
bool TCommandLine::NeedsRunningPlayer() const {
    if (Status) return true;
    for (const TRemoteCall& c : Commands)
        if (c.Method != "Play") return true;
    return false;
}

std::optional<TRemoteCall> SeekCall(const std::string& text) {
    std::string_view s = text;
    // Either sign makes the move relative; only '-' makes it go back.
    const bool relative = !s.empty() && (s[0] == '+' || s[0] == '-');
    const bool back = !s.empty() && s[0] == '-';
    if (relative) s.remove_prefix(1);
    // Whole seconds and up to six decimals, within a range no track reaches.
    const size_t dot = s.find('.');
    // "5." is refused by the empty-fraction test below and ".5" by the empty whole part.
    std::string_view whole = s.substr(0, dot), fraction = dot == s.npos ? std::string_view() : s.substr(dot + 1);
    // Nine whole digits keep us below 10^15, far inside int64; six decimals reach exactly one
    // microsecond.
    if (whole.empty() || whole.size() > 9 || fraction.size() > 6 || (dot != s.npos && fraction.empty())) return {};
    int64_t us = 0;
    for (char c : whole) {
        if (c < '0' || c > '9') return {};
        us = us * 10 + (c - '0');
    }
    us *= 1000000;
    // The first decimal is worth 100000 us: "+2.5" gives 2000000 + 500000 and Seek "2500000",
    // "-0.25" gives Seek "-250000", "75" gives SetPosition "75000000".
    int64_t scale = 100000;
    for (char c : fraction) {
        if (c < '0' || c > '9') return {};
        us += (c - '0') * scale;
        scale /= 10;
    }
    if (!relative) return TRemoteCall{"SetPosition", {std::to_string(us)}};
    return TRemoteCall{"Seek", {std::to_string(back ? -us : us)}};
}

TCommandLine ParseCommandLine(const std::vector<std::string>& args) {
    TCommandLine line;
    // A failure discards everything collected so far: the result holds only Error.
    auto fail = [&](std::string why) {
        TCommandLine wrong;
        wrong.Error = std::move(why);
        return wrong;
    };
    bool optionsEnd = false;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        // Positional: anything not starting with '-', a lone "-", and everything after "--"; empty
        // arguments are dropped.
        if (optionsEnd || arg.empty() || arg[0] != '-' || arg == "-") {
            if (!arg.empty()) line.Arguments.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnd = true;
            continue;
        }
        // Mapped before the single-dash test so -h is not taken for a toolkit option.
        if (arg == "-h") arg = "--help";
        // arg has at least two characters here, since it starts with '-' and is not "-", so arg[1]
        // is valid.
        if (arg[1] != '-') {
            if (toolkitOptionWithValue(arg)) ++i;
            continue;
        }
        // "--name=value" or "--name value".
        std::optional<std::string> inlineValue;
        // Split at the first '=': "--volume=50" becomes arg "--volume" with value "50"; "--seek="
        // gives an empty value that still counts as given.
        if (size_t eq = arg.find('='); eq != std::string::npos) {
            inlineValue = arg.substr(eq + 1);
            arg.resize(eq);
        }
        auto value = [&]() -> std::optional<std::string> {
            if (inlineValue) return inlineValue;
            // The next argument is taken even when it starts with '-', so "--seek -5" moves back
            // five seconds.
            if (i + 1 < args.size()) return args[++i];
            return std::nullopt;
        };
        static const std::pair<const char*, const char*> simple[] = {
            {"--play", "Play"}, {"--pause", "Pause"}, {"--play-pause", "PlayPause"},
            {"--stop", "Stop"}, {"--next", "Next"},   {"--previous", "Previous"}};
        bool done = false;
        // No break: the loop simply finds no second match; each repeat of an option adds another
        // call.
        for (auto [option, method] : simple) {
            if (arg != option) continue;
            if (inlineValue) return fail(arg + " takes no value");
            line.Commands.push_back({method, {}});
            done = true;
        }
        if (done) continue;
        const bool takesValue =
            arg == "--seek" || arg == "--volume" || arg == "--grab" || arg == "--window" || arg == "--page";
        // --enqueue is let through because its inline value is taken as its first file.
        if (!takesValue && inlineValue && arg != "--enqueue") return fail(arg + " takes no value");
        if (arg == "--help") line.Help = true;
        else if (arg == "--version") line.Version = true;
        else if (arg == "--language-keys") line.LanguageKeys = true;
        else if (arg == "--settings-path") line.SettingsPath = true;
        else if (arg == "--status") line.Status = true;
        else if (arg == "--json") line.Json = true;
        else if (arg == "--enqueue") {
            // The files run up to the next option or folder switch.
            size_t before = line.Enqueue.size();
            if (inlineValue) line.Enqueue.push_back(*inlineValue);
            // Collection stops at an empty argument, one starting with '-', or a folder switch, so
            // in "--enqueue a.flac /Open" the "/Open" is left as a positional argument.
            while (i + 1 < args.size() && !args[i + 1].empty() && args[i + 1][0] != '-' && !folderSwitch(args[i + 1]))
                line.Enqueue.push_back(args[++i]);
            // Fails when nothing was collected, or when the last file is empty, as with a lone
            // "--enqueue=".
            if (line.Enqueue.size() == before || line.Enqueue.back().empty()) return fail("--enqueue needs files");
        } else if (takesValue) {
            std::optional<std::string> v = value();
            if (!v) return fail(arg + " needs a value");
            if (arg == "--seek") {
                std::optional<TRemoteCall> seek = SeekCall(*v);
                if (!seek)
                    return fail("--seek takes seconds: +S or -S to move, S to go to that point; not \"" + *v + "\"");
                line.Commands.push_back(*seek);
            } else if (arg == "--volume") {
                std::optional<int64_t> percent = remote::ParseInt64(*v);
                // ParseInt64 accepts a leading '+', so signs are refused here explicitly; the
                // value is non-empty once parsed, so (*v)[0] is valid.
                if (!percent || *percent < 0 || *percent > 100 || (*v)[0] == '+' || (*v)[0] == '-')
                    return fail("--volume takes a percentage from 0 to 100, not \"" + *v + "\"");
                line.Commands.push_back({"SetVolume", {std::to_string(*percent)}});
            } else {
                (arg == "--grab" ? line.Grab : arg == "--window" ? line.Window : line.Page) = *v;
            }
        } else {
            return fail("unknown option " + arg);
        }
    }
    // Checked after the scan, so --json may come before or after --status.
    if (line.Json && !line.Status) return fail("--json goes with --status");
    return line;
}

std::string CommandLineHelp() {
    return R"(Usage: orvelin [FILE... | FOLDER /Open | FOLDER /Add] [OPTION...]

Starts the player, or hands what is asked for to the player that runs already.

Files and folders:
  FILE...             add the files to the current playlist and play the first
                      (paths or file:// URLs; a playlist file is imported)
  FOLDER /Open        add the folder, subfolders included, to the current playlist
  FOLDER /Add         make a new playlist of the folder
  --enqueue FILE...   add the files (and folders, as /Open does) to the
                      current playlist without playing; they run up to the
                      next option
  With a player running, these go to it and its window comes up (not for
  --enqueue); a start without arguments brings the window up too. Without a
  running player, the player starts with them.

Commands for the running player, carried out in the order given:
  --play              play: go on after a pause, or start the selected row
  --pause             pause
  --play-pause        pause when playing, play otherwise
  --stop              stop
  --next              the next track
  --previous          the track before, from the play history
  --seek SECONDS      +SECONDS or -SECONDS moves forward or back (decimals
                      allowed); SECONDS without a sign goes to that point
  --volume PERCENT    the player's volume, 0 to 100
  --status            what plays, on one line, separated by tabs: state,
                      position, length, title, artist, album
  --json              with --status: a JSON object instead, with the file,
                      its row and the number of rows too (times in seconds)
  --play starts the player when none runs. The other commands need a running
  player: without one they start nothing and end with status 3, and --status
  prints "not running".

Other options:
  -h, --help          this text
  --version           the version
  --settings-path     print where the settings file is
  --language-keys     print every text of the windows as the start of a
                      language file

Developer aids (they start a player of their own):
  --grab FILE         save a picture of the main window once drawn, and quit
  --window NAME       open the window NAME (TForm2, ...) over the player;
                      with --grab, save its picture
  --page N            with --window TForm2: open the settings on page N

Exit status: 0 done; 1 the player refused a command or cannot be reached, or
a file or folder handed to it is not there; 2 a wrong command line; 3 no
player runs.
See docs/command-line.md for the player's interface on the session bus.
)";
}

std::optional<std::string> ResolveArgument(const std::string& argument, const std::string& cwd) {
    // Switches come first so "/Open" is passed on rather than made into a path.
    if (folderSwitch(argument)) return argument;
    if (common::startsWithNoCase(argument, "file:")) {
        // A file: URL is kept exactly as given once FileUrlPath finds a path in it; otherwise it
        // is refused.
        if (common::FileUrlPath(argument).empty()) return std::nullopt;
        return argument;
    }
    // Another scheme: nothing a player takes from a file manager or a shell.
    if (size_t colon = argument.find("://"); colon != std::string::npos && colon > 0) {
        bool scheme = true;
        for (size_t k = 0; k < colon; ++k) {
            char c = argument[k];
            scheme = scheme && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                                (k > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')));
        }
        if (scheme) return std::nullopt;
    }
    if (argument.empty() || argument.find('\0') != std::string::npos) return std::nullopt;
    std::filesystem::path path(argument);
    // lexically_normal works on the text only: with cwd "/home/u", "../b.flac" becomes
    // "/home/b.flac" without touching the disk.
    if (path.is_relative()) path = std::filesystem::path(cwd) / path;
    std::string resolved = path.lexically_normal().string();
    // The bus carries UTF-8 only; a URL spells any bytes.
    if (!common::isValidUtf8(resolved)) resolved = common::FileUrl(resolved);
    // Measured after the possible URL form, which is longer than the raw path.
    if (resolved.size() > remote::kMaxArgumentBytes) return std::nullopt;
    return resolved;
}

TForwardedCalls CallsForRunningPlayer(const TCommandLine& line, const std::string& cwd,
                                      const std::string& activationToken) {
    TForwardedCalls out;
    // Refused arguments go to Skipped in their order and are not sent.
    auto resolveAll = [&](const std::vector<std::string>& args) {
        std::vector<std::string> resolved;
        for (const std::string& a : args) {
            if (std::optional<std::string> r = ResolveArgument(a, cwd)) resolved.push_back(*r);
            else out.Skipped.push_back(a);
        }
        return resolved;
    };
    // A start asking for nothing at all still raises the running player's window.
    const bool plainStart = line.Arguments.empty() && line.Enqueue.empty() && line.Commands.empty() && !line.Status;
    if (!line.Arguments.empty()) {
        std::vector<std::string> open = resolveAll(line.Arguments);
        // Open is sent only when at least one argument resolved.
        if (!open.empty()) out.Calls.push_back({"Open", std::move(open)});
    }
    std::string token = activationToken;
    // A token that does not fit is emptied rather than dropped, so Raise is still sent.
    if (!common::isValidUtf8(token) || token.size() > remote::kMaxArgumentBytes) token.clear();
    // Raise follows whenever files were given, even if every one was skipped.
    if (!line.Arguments.empty() || plainStart) out.Calls.push_back({"Raise", {token}});
    if (!line.Enqueue.empty()) {
        std::vector<std::string> files = resolveAll(line.Enqueue);
        if (!files.empty()) out.Calls.push_back({"Enqueue", std::move(files)});
    }
    // Commands keep their command-line order, after Open, Raise and Enqueue.
    out.Calls.insert(out.Calls.end(), line.Commands.begin(), line.Commands.end());
    if (line.Status) out.Calls.push_back({"Status", {}});
    return out;
}

std::string StatusLine(const TPlayerStatus& s) {
    // A length of zero or less prints "-"; the position goes through clock, which clamps it at
    // zero.
    return oneLine(s.State) + '\t' + clock(s.PositionUs) + '\t' + (s.LengthUs > 0 ? clock(s.LengthUs) : "-") + '\t' +
           oneLine(s.Title) + '\t' + oneLine(s.Artist) + '\t' + oneLine(s.Album);
}

std::string StatusJson(const TPlayerStatus& s) {
    // Unlike StatusLine, a zero length prints as "0.000" and the texts keep their tabs and line
    // breaks, quoted by jsonQuote.
    return "{\"state\":" + common::jsonQuote(s.State) + ",\"position\":" + seconds(s.PositionUs) +
           ",\"length\":" + seconds(s.LengthUs) + ",\"title\":" + common::jsonQuote(s.Title) +
           ",\"artist\":" + common::jsonQuote(s.Artist) + ",\"album\":" + common::jsonQuote(s.Album) +
           ",\"file\":" + common::jsonQuote(s.File) + ",\"row\":" + std::to_string(s.Row) +
           ",\"rows\":" + std::to_string(s.Rows) + "}";
}

}  // namespace app
