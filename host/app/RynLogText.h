/**
 * Text that came from outside the process (a peer's identifiers, values, option arguments), made fit for a log
 * line: short, one line, printable. Thread-safe (no state).
 */
#pragma once

#include <stddef.h>

#include <string>

namespace ryn {

/// At most this many bytes of quoted text, escapes included, before the cut marker.
constexpr size_t quotedLogTextLimit = 200;

/// The text with backslashes, control characters and bytes that aren't valid UTF-8 escaped (`\\`, `\n`, `\r`,
/// `\t`, `\xNN`), cut after quotedLogTextLimit bytes of that with a marker of how many of the text's own bytes
/// were left out: `...(+N bytes)`. Valid UTF-8 sequences are kept whole. Null reads as `(null)`.
std::string quoteForLog(const char *text);
/// The same for text that may hold zero bytes.
std::string quoteForLog(const std::string &text);

}  // namespace ryn
