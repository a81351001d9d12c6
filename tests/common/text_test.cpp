/*
 * Tests the common text helpers by comparing each call's return value with an exact expected
 * string. The helpers covered are UTF-16 conversion in native, little- and big-endian form,
 * replacement of broken input with U+FFFD, JSON quoting, UTF-8 validation, code page conversion,
 * case-insensitive comparison and search, trimming, and code point counting.
 */
#include "common/text.h"

#include <gtest/gtest.h>

using namespace common;

TEST(Text, Utf16RoundTripIncludesAstralAndCyrillic) {
    const std::string s = "Привет, 🎵 mün";
    EXPECT_EQ(utf16ToUtf8(utf8ToUtf16(s)), s);
    EXPECT_EQ(utf16leToUtf8(utf8ToUtf16le(s)), s);
    EXPECT_EQ(utf16beToUtf8(utf8ToUtf16be(s)), s);
    // Little-endian puts the low byte of each unit first, so "A" becomes "A" then a zero byte; the
    // big-endian form below reverses the pair.
    EXPECT_EQ(utf8ToUtf16le("A"), std::string("A\0", 2));
    EXPECT_EQ(utf8ToUtf16be("A"), std::string("\0A", 2));
    // A code point above U+FFFF takes a surrogate pair, so the single note symbol gives two
    // char16_t units.
    EXPECT_EQ(utf8ToUtf16("🎵").size(), 2u);
}

TEST(Text, BrokenInputBecomesReplacementCharacters) {
    // A lone high surrogate with no low one after it decodes to U+FFFD, the three bytes EF BF BD.
    EXPECT_EQ(utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
    EXPECT_EQ(utf16leToUtf8(std::string("A\0B", 3)), "A");  // odd trailing byte dropped
    // 0xFF can never start a UTF-8 sequence, so it becomes one U+FFFD while the letters around it
    // pass through unchanged.
    EXPECT_EQ(utf16ToUtf8(utf8ToUtf16("a\xFF"
                                      "b")),
              "a\xEF\xBF\xBD"
              "b");
}

// Titles from tags reach --status --json and the tools' JSON as they are:
// whatever their bytes, the output must stay valid JSON and valid UTF-8.
TEST(Text, JsonQuoteEscapesAndRepairs) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"", "\"\""},
        {"Artist - Title", "\"Artist - Title\""},
        {"say \"hi\" \\ bye", R"("say \"hi\" \\ bye")"},
        {"a\tb\nc\rd\x01\x7f", R"("a\tb\nc\rd\u0001\u007f")"},
        {"Мир ♪ 𝄞", "\"Мир ♪ 𝄞\""},
        {"bad \xff\xc3", "\"bad \xEF\xBF\xBD\xEF\xBF\xBD\""},
    };
    for (const Case& c : cases) EXPECT_EQ(common::jsonQuote(c.in), c.out) << c.in;
}

TEST(Text, Utf8Validation) {
    struct Case {
        const char* bytes;
        bool valid;
    };
    // The rejected cases are an overlong encoding, an encoded surrogate, a code point above
    // U+10FFFF, a lead byte without its continuation, and a lone Latin-1 byte after ASCII.
    const Case cases[] = {
        {"plain", true},     {"Привет", true},        {"\xEF\xBF\xBD", true},
        {"\xC0\xAF", false}, {"\xED\xA0\x80", false}, {"\xF4\x90\x80\x80", false},
        {"\xD0", false},     {"caf\xE9", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isValidUtf8(c.bytes), c.valid) << c.bytes;
}

TEST(Text, CodePagesRoundTrip) {
    EXPECT_EQ(codePageToUtf8("\xCF\xF0\xE8\xE2\xE5\xF2", 1251), "Привет");
    EXPECT_EQ(utf8ToCodePage("Привет", 1251), "\xCF\xF0\xE8\xE2\xE5\xF2");
    EXPECT_EQ(codePageToUtf8("\x80\xE9", 1252), "€é");
    EXPECT_EQ(utf8ToCodePage("€é", 1252), "\x80\xE9");
    // Each character the code page cannot hold becomes one '?'.
    EXPECT_EQ(utf8ToCodePage("日本", 1252), "??");
    // Bytes the page leaves undefined survive a round trip.
    EXPECT_EQ(utf8ToCodePage(codePageToUtf8("\x81", 1252), 1252), "\x81");
    EXPECT_EQ(latin1ToUtf8("\xE9"), "é");
    EXPECT_EQ(utf8ToLatin1("é€"), "\xE9?");
}

TEST(Text, CaseInsensitiveComparisonCoversCyrillicAndLatin) {
    EXPECT_TRUE(equalsNoCase("ARTIST", "artist"));
    EXPECT_TRUE(equalsNoCase("ПРИВЕТ Ёж", "привет ёж"));
    EXPECT_TRUE(equalsNoCase("ÉCOLE", "école"));
    EXPECT_FALSE(equalsNoCase("abc", "abd"));
    EXPECT_LT(compareNoCase("apple", "Banana"), 0);
    EXPECT_GT(compareNoCase("b", "A"), 0);
    EXPECT_LT(compareNoCase("ab", "ABC"), 0);
    // ß has no single-letter upper case here and is left as it is.
    EXPECT_EQ(toUpper("ёжик straße"), "ЁЖИК STRAßE");
    EXPECT_EQ(toLower("ĹĽŸ"), "ĺľÿ");
    // The result is a byte offset: "Some Song - " is 12 ASCII bytes.
    EXPECT_EQ(findNoCase("Some Song - АРТИСТ", "артист"), 12u);
    EXPECT_EQ(findNoCase("abc", "x"), std::string_view::npos);
    EXPECT_TRUE(startsWithNoCase("HTTP://x", "http"));
    EXPECT_TRUE(endsWithNoCase("song.MP3", ".mp3"));
}

TEST(Text, TrimAndLength) {
    EXPECT_EQ(trim("  a b \r\n"), "a b");
    EXPECT_EQ(trim("   "), "");
    // Counts code points, not bytes: 2 + 2 + 4 bytes here give 3.
    EXPECT_EQ(lengthCp("Ёж🎵"), 3u);
}
