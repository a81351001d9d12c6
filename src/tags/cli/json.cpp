/*
 * A small streaming JSON writer that appends to one string and keeps only enough state to place
 * commas. Each nesting level pushes a flag meaning nothing has been written at this level yet, and
 * a key sets FAfterKey so its value does not get a comma.
 */
#include "tags/cli/json.h"

#include "common/text.h"

#include <charconv>
#include <cmath>

namespace tags::cli {

std::string JsonQuote(std::string_view s) { return common::jsonQuote(s); }

// For example BeginObject, Key a, Int, Key b: a finds its level's flag true and writes no comma,
// its value sees FAfterKey and skips, and b finds the flag false and writes a comma first.
void JsonWriter::BeforeValue() {
    if (FAfterKey) {
        FAfterKey = false;
        return;
    }
    if (!FFirst.empty()) {
        if (!FFirst.back()) FOut += ',';
        FFirst.back() = false;
    }
}

JsonWriter& JsonWriter::BeginObject() {
    BeforeValue();
    FOut += '{';
    FFirst.push_back(true);
    return *this;
}

JsonWriter& JsonWriter::EndObject() {
    // Closing never writes a comma, so a trailing comma cannot appear.
    FOut += '}';
    FFirst.pop_back();
    return *this;
}

JsonWriter& JsonWriter::BeginArray() {
    BeforeValue();
    FOut += '[';
    FFirst.push_back(true);
    return *this;
}

JsonWriter& JsonWriter::EndArray() {
    FOut += ']';
    FFirst.pop_back();
    return *this;
}

JsonWriter& JsonWriter::Key(std::string_view key) {
    BeforeValue();
    common::appendJsonQuoted(FOut, key);
    FOut += ':';
    FAfterKey = true;
    return *this;
}

JsonWriter& JsonWriter::String(std::string_view value) {
    BeforeValue();
    common::appendJsonQuoted(FOut, value);
    return *this;
}

JsonWriter& JsonWriter::Int(int64_t value) {
    BeforeValue();
    // 24 bytes hold any int64_t, which needs at most 20 characters with its sign.
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    FOut.append(buf, ec == std::errc() ? end : buf);
    return *this;
}

JsonWriter& JsonWriter::Double(double value) {
    BeforeValue();
    // JSON has no infinity or NaN, so these become null.
    if (!std::isfinite(value)) {
        FOut += "null";
        return *this;
    }
    char buf[32];
    // to_chars without a format gives the shortest text that reads back as the same double.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    FOut.append(buf, ec == std::errc() ? end : buf);
    return *this;
}

JsonWriter& JsonWriter::Bool(bool value) {
    BeforeValue();
    FOut += value ? "true" : "false";
    return *this;
}

}  // namespace tags::cli
