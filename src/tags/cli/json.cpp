#include "tags/cli/json.h"

#include "common/text.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace tags::cli {

namespace {

// Appends s quoted. Runs of plain ASCII are copied as they are; only the
// other bytes are decoded, so that invalid UTF-8 still becomes U+FFFD.
void AppendQuoted(std::string& out, std::string_view s) {
    out += '"';
    size_t pos = 0;
    while (pos < s.size()) {
        size_t plain = pos;
        while (plain < s.size()) {
            const auto c = static_cast<unsigned char>(s[plain]);
            if (c < 0x20 || c >= 0x7F || c == '"' || c == '\\') break;
            ++plain;
        }
        out.append(s.data() + pos, plain - pos);
        pos = plain;
        if (pos == s.size()) break;
        char32_t cp = common::decodeUtf8(s, pos);
        switch (cp) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (cp < 0x20 || cp == 0x7F) {
                char esc[8];
                std::snprintf(esc, sizeof esc, "\\u%04x", static_cast<unsigned>(cp));
                out += esc;
            } else {
                common::appendUtf8(out, cp);
            }
        }
    }
    out += '"';
}

}  // namespace

std::string JsonQuote(std::string_view s) {
    std::string out;
    AppendQuoted(out, s);
    return out;
}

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
    AppendQuoted(FOut, key);
    FOut += ':';
    FAfterKey = true;
    return *this;
}

JsonWriter& JsonWriter::String(std::string_view value) {
    BeforeValue();
    AppendQuoted(FOut, value);
    return *this;
}

JsonWriter& JsonWriter::Int(int64_t value) {
    BeforeValue();
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    FOut.append(buf, ec == std::errc() ? end : buf);
    return *this;
}

JsonWriter& JsonWriter::Double(double value) {
    BeforeValue();
    if (!std::isfinite(value)) {
        FOut += "null";
        return *this;
    }
    char buf[32];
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
