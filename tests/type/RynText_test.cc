// The text type's construction, JSON, string and summary forms, reference counting and encodings.
#include <gtest/gtest.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include <cstring>
#include <string>
#include <vector>

#include "RynText.h"
#include "RynTextTestSupport.h"

using ryn::test::Held;
using ryn::test::takeText;

namespace {

class TextTest : public ryn::test::HeapCheckedTest {};

// Changing the source buffer after the call leaves the text unchanged, so RynText_make keeps its
// own copy; had it kept the pointer, copy.str() would read "xbc". A null source gives an empty
// text, not a null one.
TEST_F(TextTest, MakeCopiesAndTreatsNullAsEmpty) {
    char source[] = "abc";
    Held copy(RynText_make(source));
    source[0] = 'x';
    EXPECT_EQ(copy.str(), "abc");
    EXPECT_EQ(Held(RynText_make(nullptr)).str(), "");
}

// Each case shows that the lower of the limit and the NUL decides where the text ends. "hello"
// with 3 keeps "hel" and with 0 keeps nothing. "hi" with 1000 stops at the NUL after two bytes. A
// null source gives an empty text.
TEST_F(TextTest, MakeWithMaxLengthStopsAtTheLimitOrTheFirstNul) {
    struct Case {
        const char *data;
        size_t maxLength;
        const char *expected;
    } cases[] = {
        {"hello", 3, "hel"}, {"hello", 5, "hello"}, {"hello", 0, ""}, {"hi", 1000, "hi"}, {nullptr, 4, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Held(RynText_makeWithMaxLength(c.data, c.maxLength)).str(), c.expected);

    // A short buffer with a large limit: nothing past the NUL may be read (the sanitizer build checks it).
    std::vector<char> exact{'o', 'k', '\0'};
    // 1 << 20 is 1048576, against a vector of three bytes.
    EXPECT_EQ(Held(RynText_makeWithMaxLength(exact.data(), 1 << 20)).str(), "ok");
}

TEST_F(TextTest, JsonFormTakesOnlyStrings) {
    // A JSON string whose bytes include a two-byte UTF-8 sequence comes through unchanged.
    json_object *string = json_object_new_string("caf\xC3\xA9");
    EXPECT_EQ(Held(RynText_makeFromJson(string)).str(), "caf\xC3\xA9");
    json_object_put(string);

    // The number, boolean, null, array and object kinds each give a null text rather than their
    // JSON spelling. The kind is checked, not merely whether a value exists.
    for (const char *notAString : {"12", "true", "null", "[\"a\"]", "{\"a\":\"b\"}"}) {
        json_object *js = json_tokener_parse(notAString);
        EXPECT_TRUE(Held(RynText_makeFromJson(js)).isNull()) << notAString;
        json_object_put(js);
    }
    // The reverse direction also passes null through.
    EXPECT_EQ(RynText_getJson(nullptr), nullptr);
}

// Each case pairs a text with its JSON string form. "/" becomes "\/", quotes and backslashes each
// get a backslash, a tab becomes "\t", and a null text becomes the literal null.
TEST_F(TextTest, StringFormRoundTripsAndEscapes) {
    struct Case {
        const char *text;
        const char *string;
    } cases[] = {
        {"a/b", "\"a\\/b\""}, {"say \"hi\"\\", "\"say \\\"hi\\\"\\\\\""}, {"tab\there", "\"tab\\there\""}, {"", "\"\""},
        {nullptr, "null"},
    };
    for (const Case &c : cases) {
        std::string string = takeText(RynText_getString(c.text));
        EXPECT_EQ(string, c.string);
        // Parsing the string form back must give the original bytes.
        Held back(RynText_makeFromString(string.c_str()));
        // The null case is the exception: its form "null" reads back as the text "(null)", not as
        // a null text.
        EXPECT_EQ(back.str(), c.text ? c.text : "(null)");
    }
}

// The inputs are empty input, non-JSON, an unterminated string, two stray high bytes, a number,
// 100000 open brackets and a null pointer. Each must come back as a null text rather than failing
// inside the parser.
TEST_F(TextTest, MakeFromStringSurvivesAnyInput) {
    std::string deep(100000, '[');
    const char *inputs[] = {"", "not json", "\"unterminated", "\xFF\xFE", "12", deep.c_str(), nullptr};
    for (const char *input : inputs)
        EXPECT_TRUE(Held(RynText_makeFromString(input)).isNull());
    // A JSON string holding bytes that aren't UTF-8 is still a text; it just has no characters.
    Held odd(RynText_makeFromString("\"a\xFF\""));
    // This matches the "ab\xFF" inspection case further down: one bad byte makes the whole text
    // count zero characters, not just that byte.
    EXPECT_EQ(RynText_length(odd.get()), 0u);
}

// The summary wraps the text in <code> and escapes "<" and "&". Empty and null texts both show as
// "&#0;". An already escaped "&lt;" has its ampersand escaped again, so escaping is applied once
// to the raw bytes.
TEST_F(TextTest, SummaryEscapesMarkupAndTruncates) {
    EXPECT_EQ(takeText(RynText_getSummary("a<b&c")), "<code>a&lt;b&amp;c</code>");
    EXPECT_EQ(takeText(RynText_getSummary("")), "<code>&#0;</code>");
    EXPECT_EQ(takeText(RynText_getSummary(nullptr)), "<code>&#0;</code>");
    EXPECT_EQ(takeText(RynText_getSummary("&lt;")), "<code>&amp;lt;</code>");

    std::string longText(2000, 'x');
    // 2000 x's are cut to the first 1024 and followed by U+2026, the horizontal ellipsis.
    EXPECT_EQ(takeText(RynText_getSummary(longText.c_str())), "<code>" + std::string(1024, 'x') + "\u2026</code>");

    // 1024 units exactly: no ellipsis.
    std::string fits(1024, 'y');
    // The 1024-unit limit is inclusive.
    EXPECT_EQ(takeText(RynText_getSummary(fits.c_str())), "<code>" + fits + "</code>");

    // The cut at 1024 units would split the pair of U+1F600; the whole character goes.
    std::string pairs = std::string(1023, 'z') + "\xF0\x9F\x98\x80" + "tail";
    // Here 1023 units plus the two of the four-byte character would make 1025, one past the limit.
    EXPECT_EQ(takeText(RynText_getSummary(pairs.c_str())), "<code>" + std::string(1023, 'z') + "\u2026</code>");
}

TEST_F(TextTest, SummaryOfMalformedTextIsEscapedAndReadable) {
    // Only "<" is escaped, not ">". The invalid FF byte comes out as EF BF BD, the UTF-8 form of
    // U+FFFD, so the summary is always valid UTF-8.
    EXPECT_EQ(takeText(RynText_getSummary("<script>\xFF")), "<code>&lt;script>\xEF\xBF\xBD</code>");
}

// The 5000-character argument gives a 5001-byte result, so the result must be sized to the output
// rather than to a small buffer. An empty result is an empty text.
TEST_F(TextTest, FormatMakesExactlySizedTexts) {
    EXPECT_EQ(takeText(RynText_format("%.11g", 1.0 / 3)), "0.33333333333");
    EXPECT_EQ(takeText(RynText_format("%s-%d", "a", 7)), "a-7");
    EXPECT_EQ(takeText(RynText_format("%s", "")), "");
    std::string big(5000, 'q');
    EXPECT_EQ(takeText(RynText_format("%s!", big.c_str())), big + "!");
}

// The registry count rises by one when the text is made. It falls back only after two releases
// balance two retains, so a freshly made text holds no reference of its own, and one release alone
// leaves it registered.
TEST_F(TextTest, RetainAndReleaseFreeTheTextAtZero) {
    unsigned long before = RynHeap_countRegistered();
    RynText text = RynText_make("counted");
    EXPECT_EQ(RynHeap_countRegistered(), before + 1);
    RynText_retain(text);
    RynText_retain(text);
    RynText_release(text);
    EXPECT_EQ(RynHeap_countRegistered(), before + 1);
    RynText_release(text);
    EXPECT_EQ(RynHeap_countRegistered(), before);
    // Texts this module didn't make are left alone.
    RynText_retain("literal");
    RynText_release("literal");
}

// Length counts UTF-16 units: the four-byte character counts 2, and "e" plus a combining accent
// counts 2 because characters are not grouped. Invalid UTF-8 gives length 0 while the byte count
// stays 3. Null and "" are empty; "ab\xFF" is not.
TEST_F(TextTest, InspectionOfNullEmptyAndMalformedTexts) {
    struct Case {
        const char *text;
        size_t length;
        size_t bytes;
        bool empty;
    } cases[] = {
        {nullptr, 0, 0, true},      {"", 0, 0, true},        {"abc", 3, 3, false}, {"\xF0\x9F\x98\x80", 2, 4, false},
        {"e\xCC\x81", 2, 3, false}, {"ab\xFF", 0, 3, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(RynText_length(c.text), c.length);
        EXPECT_EQ(RynText_byteCount(c.text), c.bytes);
        EXPECT_EQ(RynText_isEmpty(c.text), c.empty);
    }
}

// 0xD800 is a lone surrogate and 0x110000 lies past U+10FFFF, so neither is a character; each
// becomes '?'. The valid points become one, two and four UTF-8 bytes.
TEST_F(TextTest, Utf32RoundTripsAndReplacesWhatIsNoCharacter) {
    const uint32_t points[] = {'h', 0xE9, 0x1F600, 0xD800, 0x110000, '!'};
    Held text(RynText_makeFromUtf32(points, 6));
    EXPECT_EQ(text.str(),
              "h\xC3\xA9\xF0\x9F\x98\x80?"
              "?!");

    // The count starts at 99 so the test sees that the call overwrites it.
    size_t count = 99;
    uint32_t *back = RynText_getUtf32Values(text.get(), &count);
    ASSERT_EQ(count, 6u);
    const uint32_t expected[] = {'h', 0xE9, 0x1F600, '?', '?', '!'};
    // The replacements come back as '?', giving six values. The array is released with free.
    EXPECT_EQ(memcmp(back, expected, sizeof expected), 0);
    free(back);

    count = 99;
    // Empty and invalid texts both give a null array and a count of 0.
    EXPECT_EQ(RynText_getUtf32Values("", &count), nullptr);
    EXPECT_EQ(count, 0u);
    count = 99;
    EXPECT_EQ(RynText_getUtf32Values("\xFF", &count), nullptr);
    EXPECT_EQ(count, 0u);
    // A null array or a zero count gives an empty text.
    EXPECT_EQ(Held(RynText_makeFromUtf32(nullptr, 3)).str(), "");
    EXPECT_EQ(Held(RynText_makeFromUtf32(points, 0)).str(), "");
}

// For every byte from 1 to 255, ICU's "macintosh" converter decodes the byte to UTF-16, and the
// result is extracted as UTF-8 to form the expected text. Byte 0 is skipped because it would end
// the C string. The buffer is zero-filled so the extracted bytes stay terminated.
TEST_F(TextTest, MacRomanMatchesIcusConverterForEveryByte) {
    UErrorCode error = U_ZERO_ERROR;
    UConverter *converter = ucnv_open("macintosh", &error);
    ASSERT_TRUE(U_SUCCESS(error));
    for (int byte = 1; byte < 256; ++byte) {
        char input[2] = {static_cast<char>(byte), '\0'};
        char expected[8] = {};
        UChar units[4];
        error = U_ZERO_ERROR;
        int32_t unitCount = ucnv_toUChars(converter, units, 4, input, 1, &error);
        icu::UnicodeString(units, unitCount).extract(0, unitCount, expected, sizeof expected, "UTF-8");
        EXPECT_EQ(Held(RynText_makeFromMacRoman(input)).str(), expected) << "byte " << byte;
    }
    ucnv_close(converter);
    // Unlike RynText_make, which gives an empty text for null, this returns a null pointer.
    EXPECT_EQ(RynText_makeFromMacRoman(nullptr), nullptr);
    // ASCII bytes pass through unchanged, and each high byte widens to a multi-byte UTF-8 sequence
    // in place.
    EXPECT_EQ(Held(RynText_makeFromMacRoman("caf\x8E \xDB")).str(), "caf\xC3\xA9 \xE2\x82\xAC");
}

// The module details are a JSON object whose "title" names the type.
TEST(TextModule, DescribesItself) {
    json_object *details = json_tokener_parse(RynText__moduleDetails);
    ASSERT_NE(details, nullptr);
    json_object *title = nullptr;
    ASSERT_TRUE(json_object_object_get_ex(details, "title", &title));
    EXPECT_STREQ(json_object_get_string(title), "Text");
    json_object_put(details);
}

}  // namespace
