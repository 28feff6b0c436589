/**
 * Huffman codes as deflate writes them: code lengths from symbol counts, limited to a maximum length, and the
 * canonical codes those lengths give, bit-reversed because deflate sends a code's first bit as the lowest bit.
 *
 * Plain functions of their arguments: any thread may call them.
 */
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace ryn::cli {

/// The most symbols a code may have here (deflate's literal/length alphabet has 286).
const int huffmanMostSymbols = 288;

/// Writes into `lengths` the code length of each of the `symbols` symbols (at most huffmanMostSymbols) whose counts
/// are `counts`: 0 for a symbol counted 0, none longer than `limit`, and together a complete code (the sum of
/// 2^-length is exactly 1), as strict decoders require. A code needs two symbols, so with fewer than two counted
/// symbols the first uncounted ones get length 1 too. `limit` must leave room for every symbol:
/// 2^limit >= symbols.
void huffmanCodeLengths(const uint64_t *counts, int symbols, int limit, uint8_t *lengths);

/// Writes into `codes` the canonical code of each symbol with the given `lengths` (none over 15), its bits reversed
/// so that it can be sent lowest bit first; 0 for a symbol of length 0.
void huffmanCanonicalCodes(const uint8_t *lengths, int symbols, uint16_t *codes);

}  // namespace ryn::cli
