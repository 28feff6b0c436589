#include "RynLogText.h"

#include <stdio.h>

namespace {

/// The length of the valid UTF-8 sequence at `at` (1 to 4), or 0 when it isn't one: no overlong forms, no
/// surrogates, nothing above U+10FFFF.
size_t validUtf8Length(const unsigned char *at, size_t left) {
    unsigned char lead = at[0];
    size_t length;
    unsigned char low = 0x80, high = 0xBF;  // the allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (left < length || at[1] < low || at[1] > high) return 0;
    for (size_t i = 2; i < length; ++i)
        if ((at[i] & 0xC0) != 0x80) return 0;
    return length;
}

/// How byte `byte` is written when it stands alone (an ASCII byte, or one that starts no valid sequence).
std::string escapedByte(unsigned char byte) {
    switch (byte) {
        case '\\':
            return "\\\\";
        case '\n':
            return "\\n";
        case '\r':
            return "\\r";
        case '\t':
            return "\\t";
        default:
            break;
    }
    if (byte >= 0x20 && byte < 0x7F) return std::string(1, static_cast<char>(byte));
    char escape[5];
    snprintf(escape, sizeof escape, "\\x%02X", byte);
    return escape;
}

std::string quote(const unsigned char *text, size_t size) {
    std::string quoted;
    size_t at = 0;
    while (at < size) {
        size_t length = text[at] >= 0x80 ? validUtf8Length(text + at, size - at) : 0;
        std::string piece =
            length > 0 ? std::string(reinterpret_cast<const char *>(text + at), length) : escapedByte(text[at]);
        if (quoted.size() + piece.size() > ryn::quotedLogTextLimit) break;
        quoted += piece;
        at += length > 0 ? length : 1;
    }
    if (at < size) quoted += "...(+" + std::to_string(size - at) + " bytes)";
    return quoted;
}

}  // namespace

namespace ryn {

std::string quoteForLog(const char *text) {
    if (!text) return "(null)";
    // Only as far as can be shown and counted: the length of a long text is measured, never copied.
    size_t size = 0;
    while (text[size])
        ++size;
    return quote(reinterpret_cast<const unsigned char *>(text), size);
}

std::string quoteForLog(const std::string &text) {
    return quote(reinterpret_cast<const unsigned char *>(text.data()), text.size());
}

}  // namespace ryn
