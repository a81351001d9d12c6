/*
 * Defines the messages between a second start and the running player, their checks and their wire
 * form. Each message is one frame: a 4-byte little-endian payload length, then a payload with a
 * 4-byte string count and, for each string, a 4-byte length and its bytes. A request is the method
 * name followed by its arguments; a reply is "ok" with its values, or "error", a name and a text.
 * Check tests a call against the Methods table for argument count, kind and range, and
 * TPlayerStatus travels as alternating key and value strings in an ok reply.
 */
#include "app/remotecall.h"

#include <charconv>
#include <limits>

#include "common/fileurl.h"
#include "common/text.h"

namespace app {

namespace {
// ToValues pairs these by index; FromValues compares the literal names instead, so both must
// change together.
const char* const kKeys[] = {"state", "position", "length", "title", "artist", "album", "file", "row", "rows"};

void putU32(std::string& out, uint32_t v) {
    // Least significant byte first: 0x01020304 is written as 04 03 02 01.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

uint32_t getU32(std::string_view s, size_t at) {
    uint32_t v = 0;
    // Needs at + 4 <= s.size(); DecodeFrame checks the room before every call.
    for (int i = 0; i < 4; ++i) v |= uint32_t(static_cast<unsigned char>(s[at + i])) << (8 * i);
    return v;
}

// Text fit for the player: well-formed UTF-8 without NUL, within the length limit.
bool fitText(std::string_view s) {
    return s.size() <= remote::kMaxArgumentBytes && s.find('\0') == std::string_view::npos && common::isValidUtf8(s);
}
}  // namespace

std::vector<std::string> TPlayerStatus::ToValues() const {
    // Eighteen strings, each key followed by its value, numbers in decimal.
    return {kKeys[0], State,
            kKeys[1], std::to_string(PositionUs),
            kKeys[2], std::to_string(LengthUs),
            kKeys[3], Title,
            kKeys[4], Artist,
            kKeys[5], Album,
            kKeys[6], File,
            kKeys[7], std::to_string(Row),
            kKeys[8], std::to_string(Rows)};
}

std::optional<TPlayerStatus> TPlayerStatus::FromValues(const std::vector<std::string>& values) {
    // An odd count cannot pair keys with values. Unknown keys are ignored, missing ones keep their
    // defaults, and a repeated key keeps its last value; one bad number refuses the whole status.
    if (values.size() % 2 != 0) return std::nullopt;
    TPlayerStatus s;
    for (size_t i = 0; i < values.size(); i += 2) {
        const std::string& key = values[i];
        const std::string& value = values[i + 1];
        if (key == "position" || key == "length") {
            std::optional<int64_t> n = remote::ParseInt64(value);
            if (!n) return std::nullopt;
            (key == "position" ? s.PositionUs : s.LengthUs) = *n;
        } else if (key == "row" || key == "rows") {
            std::optional<int64_t> n = remote::ParseInt64(value);
            // Row and Rows are int, so values outside int's range are refused rather than
            // truncated.
            if (!n || *n < std::numeric_limits<int>::min() || *n > std::numeric_limits<int>::max()) return std::nullopt;
            (key == "row" ? s.Row : s.Rows) = static_cast<int>(*n);
        } else if (key == "state") {
            s.State = value;
        } else if (key == "title") {
            s.Title = value;
        } else if (key == "artist") {
            s.Artist = value;
        } else if (key == "album") {
            s.Album = value;
        } else if (key == "file") {
            s.File = value;
        }
    }
    return s;
}

namespace remote {

const std::vector<TMethod>& Methods() {
    // Each entry gives the name, the argument kind that Check enforces, and a signature code per
    // kind: "as" for string lists, "s" one text, "x" and "i" a number, empty for none.
    static const std::vector<TMethod> methods = {
        {"Open", TArgs::Strings, "as"}, {"Enqueue", TArgs::Strings, "as"},  {"Raise", TArgs::Text, "s"},
        {"Play", TArgs::None, ""},      {"Pause", TArgs::None, ""},         {"PlayPause", TArgs::None, ""},
        {"Stop", TArgs::None, ""},      {"Next", TArgs::None, ""},          {"Previous", TArgs::None, ""},
        {"Seek", TArgs::Int64, "x"},    {"SetPosition", TArgs::Int64, "x"}, {"SetVolume", TArgs::Int32, "i"},
        {"Status", TArgs::None, ""},
    };
    return methods;
}

const TMethod* FindMethod(std::string_view name) {
    // Linear search over the static table, so the returned pointer stays valid; nullptr for an
    // unknown name.
    for (const TMethod& m : Methods())
        if (m.Name == name) return &m;
    return nullptr;
}

std::optional<int64_t> ParseInt64(std::string_view text) {
    if (text.empty()) return std::nullopt;
    // from_chars takes a '-' but no '+', so one '+' is stripped first: "+42" gives 42, while "+"
    // alone leaves an empty text refused below, and "42x" fails the end test.
    if (text[0] == '+') text.remove_prefix(1);
    int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

TRemoteReply Check(const TRemoteCall& call) {
    const TMethod* method = FindMethod(call.Method);
    if (!method) return TRemoteReply::Error(kErrorUnknownMethod, "no method \"" + call.Method + "\"");
    auto invalid = [&](const std::string& why) {
        return TRemoteReply::Error(kErrorInvalidArgs, std::string(method->Name) + ": " + why);
    };
    // Check returns a default reply when every test passes, and the first failure otherwise.
    const size_t count = call.Args.size();
    switch (method->Args) {
    case TArgs::None:
        if (count != 0) return invalid("takes no arguments");
        break;
    case TArgs::Text:
        if (count != 1) return invalid("takes one text");
        if (!fitText(call.Args[0])) return invalid("the text is too long or no UTF-8");
        break;
    case TArgs::Int64:
    // Seek may be any number; SetPosition must not be negative, and SetVolume's 0 to 100 lies
    // inside the int32 range of its signature.
    case TArgs::Int32: {
        if (count != 1) return invalid("takes one number");
        std::optional<int64_t> n = ParseInt64(call.Args[0]);
        if (!n) return invalid("not a number");
        if (method->Name == "SetPosition" && *n < 0) return invalid("the position is negative");
        if (method->Name == "SetVolume" && (*n < 0 || *n > 100)) return invalid("the volume is a percentage, 0 to 100");
        break;
    }
    case TArgs::Strings: {
        // Open may carry no arguments at all; only Enqueue requires at least one.
        if (count > kMaxArguments) return invalid("more than " + std::to_string(kMaxArguments) + " arguments");
        if (method->Name == "Enqueue" && count == 0) return invalid("no files");
        size_t total = 0;
        for (const std::string& arg : call.Args) {
            total += arg.size();
            if (arg.empty() || !fitText(arg)) return invalid("an argument is empty, too long or no UTF-8");
            // The player has no working folder of the caller's: relative paths
            // are the sender's to resolve. Anything else is a path, never run.
            if (arg[0] != '/' && common::FileUrlPath(arg).empty())
                return invalid("not an absolute path or file:// URL: " + arg);
        }
        // The per-argument limit alone still allows many long arguments, so the sum is held to one
        // frame's size too.
        if (total > kMaxFrameBytes) return invalid("the arguments are too long together");
        break;
    }
    }
    return {};
}

std::string EncodeFrame(const std::vector<std::string>& strings) {
    std::string payload;
    // Example: {"Play"} gives payload 01 00 00 00, 04 00 00 00, "Play" (12 bytes), and the frame
    // prefixes 0C 00 00 00, 16 bytes in all.
    putU32(payload, static_cast<uint32_t>(strings.size()));
    for (const std::string& s : strings) {
        putU32(payload, static_cast<uint32_t>(s.size()));
        payload += s;
    }
    std::string frame;
    putU32(frame, static_cast<uint32_t>(payload.size()));
    return frame + payload;
}

// Only Complete fills strings and used; used is 4 + length, the bytes of this frame, so a buffer
// holding several frames is decoded one frame at a time.
TFrame DecodeFrame(std::string_view buffer, std::vector<std::string>& strings, size_t& used) {
    if (buffer.size() < 4) return TFrame::Incomplete;
    const size_t length = getU32(buffer, 0);
    // A length over the limit is refused before any wait for more bytes; under 4 leaves no room
    // for the count.
    if (length > kMaxFrameBytes || length < 4) return TFrame::Malformed;
    // No underflow: the buffer holds at least 4 bytes here.
    if (buffer.size() - 4 < length) return TFrame::Incomplete;
    std::string_view payload = buffer.substr(4, length);
    const size_t count = getU32(payload, 0);
    // Each string takes at least its length field.
    if (count > (payload.size() - 4) / 4) return TFrame::Malformed;
    std::vector<std::string> out;
    out.reserve(count);
    size_t at = 4;
    for (size_t i = 0; i < count; ++i) {
        // Written as subtractions so that a huge size field cannot overflow at + size.
        if (payload.size() - at < 4) return TFrame::Malformed;
        const size_t size = getU32(payload, at);
        at += 4;
        if (payload.size() - at < size) return TFrame::Malformed;
        out.emplace_back(payload.substr(at, size));
        at += size;
    }
    // Bytes left over after the last string make the frame malformed.
    if (at != payload.size()) return TFrame::Malformed;
    strings = std::move(out);
    used = 4 + length;
    return TFrame::Complete;
}

std::string EncodeRequest(const TRemoteCall& call) {
    std::vector<std::string> strings;
    strings.reserve(call.Args.size() + 1);
    strings.push_back(call.Method);
    strings.insert(strings.end(), call.Args.begin(), call.Args.end());
    return EncodeFrame(strings);
}

// Takes the strings by value so they can be moved; the method name is not checked here, which
// Check does.
std::optional<TRemoteCall> RequestFromStrings(std::vector<std::string> strings) {
    if (strings.empty()) return std::nullopt;
    TRemoteCall call;
    call.Method = std::move(strings.front());
    call.Args.assign(std::make_move_iterator(strings.begin() + 1), std::make_move_iterator(strings.end()));
    return call;
}

std::string EncodeReply(const TRemoteReply& reply) {
    // An error frame always holds exactly three strings, which ReplyFromStrings requires.
    if (!reply.Ok()) return EncodeFrame({"error", reply.ErrorName, reply.ErrorText});
    std::vector<std::string> strings{"ok"};
    strings.insert(strings.end(), reply.Values.begin(), reply.Values.end());
    return EncodeFrame(strings);
}

std::optional<TRemoteReply> ReplyFromStrings(std::vector<std::string> strings) {
    if (strings.empty()) return std::nullopt;
    if (strings[0] == "error") {
        // An error needs exactly a name and a text, and the name must not be empty; a first string
        // other than "ok" or "error" is refused.
        if (strings.size() != 3 || strings[1].empty()) return std::nullopt;
        return TRemoteReply::Error(std::move(strings[1]), std::move(strings[2]));
    }
    if (strings[0] != "ok") return std::nullopt;
    TRemoteReply reply;
    reply.Values.assign(std::make_move_iterator(strings.begin() + 1), std::make_move_iterator(strings.end()));
    return reply;
}

}  // namespace remote
}  // namespace app
