// Private to the text type: UTF-8 validation and UTF-16 measuring without building a Unicode string.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ryn::text {

/// States of the UTF-8 decoder automaton: 0 accepts (between characters), 1 rejects for good, 2..8 are
/// inside a multi-byte sequence.
enum : uint8_t { utf8Accept = 0, utf8Reject = 1 };

/// One step of the decoder automaton: the state after `byte` in `state`. `codePoint` collects the bits of
/// the character and holds it whenever the new state is `utf8Accept`.
uint8_t utf8Step(uint8_t state, uint32_t &codePoint, uint8_t byte);

/// Whether the bytes up to the first NUL, or up to `size` bytes, contain no byte sequence that can never be
/// UTF-8. A sequence cut off by the end is not rejected.
bool utf8HasNoInvalidSequence(const char *bytes, size_t size);

/// Whether `text` (NUL-terminated, non-null) is complete, well-formed UTF-8. When it is, `utf16Length`
/// receives its length in UTF-16 code units and `isAscii` whether every byte is below 0x80.
bool utf8Measure(const char *text, size_t &utf16Length, bool &isAscii);

}  // namespace ryn::text
