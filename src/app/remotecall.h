// The running player's own interface, as a second start, a script or the
// session bus sees it: the calls, their arguments and limits, what Status
// answers, and the frames that carry calls over the local socket. Both
// carriers check a call here before the player sees it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

// A call as both carriers hand it on: the method and its arguments as text
// (numbers in decimal).
struct TRemoteCall {
    std::string Method;
    std::vector<std::string> Args;
    bool operator==(const TRemoteCall&) const = default;
};

// Values on success; an error's name (the session bus's names where one
// fits) and text otherwise.
struct TRemoteReply {
    std::string ErrorName, ErrorText;
    std::vector<std::string> Values;
    bool Ok() const { return ErrorName.empty(); }
    static TRemoteReply Error(std::string name, std::string text) { return {std::move(name), std::move(text), {}}; }
};

// What plays: Status's answer.
struct TPlayerStatus {
    std::string State = "stopped";  // "playing", "paused" or "stopped"
    int64_t PositionUs = 0, LengthUs = 0;
    std::string Title, Artist, Album;
    std::string File;  // the playing file or stream; empty when stopped
    int Row = 0;       // the playing row, from 1; 0 for none
    int Rows = 0;      // rows in the playlist shown
    bool operator==(const TPlayerStatus&) const = default;

    // Key and value in turn: "state", "position", "length" (microseconds),
    // "title", "artist", "album", "file", "row", "rows".
    std::vector<std::string> ToValues() const;
    // Unknown keys are passed over, so that a newer player's answer still
    // reads; nullopt when a known key has a value of the wrong form.
    static std::optional<TPlayerStatus> FromValues(const std::vector<std::string>& values);
};

namespace remote {

inline constexpr const char* kBusName = "org.orvelin.Orvelin";
inline constexpr const char* kObjectPath = "/org/orvelin/Orvelin";
inline constexpr const char* kInterface = "org.orvelin.Orvelin1";
// In the user's private runtime folder.
inline constexpr const char* kSocketName = "orvelin.socket";

inline constexpr const char* kErrorUnknownMethod = "org.freedesktop.DBus.Error.UnknownMethod";
inline constexpr const char* kErrorInvalidArgs = "org.freedesktop.DBus.Error.InvalidArgs";
inline constexpr const char* kErrorBusy = "org.freedesktop.DBus.Error.LimitsExceeded";
// A well-formed call the player cannot carry out now (a seek with nothing to seek in).
inline constexpr const char* kErrorFailed = "org.freedesktop.DBus.Error.Failed";

// More than a file manager's selection or a command line can hold; less
// than would let one message tie up the player.
inline constexpr size_t kMaxArguments = 65536;
inline constexpr size_t kMaxArgumentBytes = 16384;
inline constexpr size_t kMaxFrameBytes = size_t(4) << 20;

enum class TArgs {
    None,     // ()
    Strings,  // (as): paths or file:// URLs (Open: "/Open" and "/Add" too)
    Text,     // (s)
    Int64,    // (x)
    Int32,    // (i)
};

struct TMethod {
    std::string_view Name;
    TArgs Args;
    std::string_view Signature;  // the session bus's signature of the arguments
};

// Open(as), Enqueue(as), Raise(s), Play, Pause, PlayPause, Stop, Next,
// Previous, Seek(x offset µs), SetPosition(x µs), SetVolume(i percent),
// Status() → a{sv}.
const std::vector<TMethod>& Methods();
const TMethod* FindMethod(std::string_view name);

// The whole check of a call: a known method, the count, length and form of
// its arguments (well-formed UTF-8, no NUL, numbers in range, paths absolute
// or file:// URLs). An empty error name means the call may run.
TRemoteReply Check(const TRemoteCall& call);

// A decimal integer with an optional sign, nothing around it.
std::optional<int64_t> ParseInt64(std::string_view text);

// Frames on the socket: the payload's length as 32 bits little-endian, then
// the payload: the number of strings (32 bits), each string's length (32
// bits) and bytes. A request's strings are the method and its arguments; a
// reply's "ok" and its values, or "error", the error's name and its text.
std::string EncodeFrame(const std::vector<std::string>& strings);
enum class TFrame { Incomplete, Complete, Malformed };
// Reads one frame from the start of buffer; on Complete, used is how many
// bytes it took. Malformed as soon as the length announces more than
// kMaxFrameBytes or the strings do not fit the payload exactly.
TFrame DecodeFrame(std::string_view buffer, std::vector<std::string>& strings, size_t& used);

std::string EncodeRequest(const TRemoteCall& call);
std::optional<TRemoteCall> RequestFromStrings(std::vector<std::string> strings);
std::string EncodeReply(const TRemoteReply& reply);
std::optional<TRemoteReply> ReplyFromStrings(std::vector<std::string> strings);

}  // namespace remote
}  // namespace app
