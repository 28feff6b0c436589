// Texts from UTF-32 and Mac OS Roman, and UTF-32 from texts.
#include <cstdlib>
#include <cstring>
#include <string>

#include "RynLog.h"
#include "RynText.h"
#include "RynTextUnicode.h"

using namespace ryn::text;

namespace {

/// Mac OS Roman bytes 0x80 to 0xFF as Unicode code points (0xDB is the euro sign, 0xF0 the Apple logo in the
/// private use area); bytes below 0x80 are ASCII.
constexpr char16_t macRomanHigh[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1,  // 80
    0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5, 0x00E7, 0x00E9, 0x00E8,  // 88
    0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3,  // 90
    0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC,  // 98
    0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6, 0x00DF,  // A0
    0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8,  // A8
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211,  // B0
    0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8,  // B8
    0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB,  // C0
    0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153,  // C8
    0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA,  // D0
    0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02,  // D8
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,  // E0
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4,  // E8
    0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC,  // F0
    0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,  // F8
};

void appendUtf8(std::string &out, uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

RynText RynText_makeFromUtf32(const uint32_t *points, size_t count) {
    if (!points) return RynText_make("");
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        const unsigned char *bytes = reinterpret_cast<const unsigned char *>(points + i);
        uint32_t c = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
        // Surrogates and values past U+10FFFF are no characters.
        if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = '?';
        // A NUL would end the text there; it stands for nothing representable either.
        if (c == 0) c = '?';
        appendUtf8(text, c);
    }
    return makeRegisteredText(text);
}

uint32_t *RynText_getUtf32Values(RynText text, size_t *outUtf32Count) {
    icu::UnicodeString units;
    int32_t count = toUnicode(text, units) ? units.countChar32() : 0;
    if (outUtf32Count) *outUtf32Count = static_cast<size_t>(count);
    if (count == 0) return nullptr;
    uint32_t *points = static_cast<uint32_t *>(malloc(static_cast<size_t>(count) * sizeof(uint32_t)));
    RynAssert(points);
    int32_t k = 0;
    for (int32_t i = 0; i < units.length(); i += U16_LENGTH(units.char32At(i)))
        points[k++] = static_cast<uint32_t>(units.char32At(i));
    return points;
}

RynText RynText_makeFromMacRoman(const char *macRoman) {
    if (!macRoman) return nullptr;
    std::string text;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(macRoman); *p; ++p)
        appendUtf8(text, *p < 0x80 ? *p : macRomanHigh[*p - 0x80]);
    return makeRegisteredText(text);
}
