#include "RynRunnerHuffmanCode.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace ryn::cli {

namespace {

/// Checked always: a wrong code would write files no reader can decode.
void require(bool condition, const char *what) {
    if (condition) return;
    fprintf(stderr, "%s:%d: broken invariant: %s\n", __FILE__, __LINE__, what);
    abort();
}

/// Huffman's code lengths for `used` leaves of weights `weight` (ascending; room for 2 * used - 1 entries): the
/// depth of each leaf in the tree that merges the two lightest nodes until one is left, into `depth`. Returns the
/// deepest.
int huffmanDepths(uint64_t *weight, int used, int *depth) {
    // Merged nodes come out in order of weight, as the leaves are, so two queues give the lightest.
    int parent[2 * huffmanMostSymbols];
    int nextLeaf = 0, nextMerged = used, end = used;
    auto lightest = [&]() {
        if (nextLeaf < used && (nextMerged == end || weight[nextLeaf] <= weight[nextMerged])) return nextLeaf++;
        return nextMerged++;
    };
    while (end < 2 * used - 1) {
        const int a = lightest(), b = lightest();
        weight[end] = weight[a] + weight[b];
        parent[a] = parent[b] = end;
        ++end;
    }
    // A parent comes after its children, so depths fill in from the root down.
    depth[end - 1] = 0;
    int deepest = 0;
    for (int node = end - 2; node >= 0; --node) {
        depth[node] = depth[parent[node]] + 1;
        if (node < used) deepest = std::max(deepest, depth[node]);
    }
    return deepest;
}

}  // namespace

void huffmanCodeLengths(const uint64_t *counts, int symbols, int limit, uint8_t *lengths) {
    require(symbols >= 2 && symbols <= huffmanMostSymbols && limit >= 1 && limit <= 15 && (1 << limit) >= symbols,
            "a Huffman code's symbols fit its length limit");
    // The counted symbols by count, least first: each a key of count and symbol, sorted as one number. A count
    // can't reach 2^55 (it counts bytes in memory).
    uint64_t keys[huffmanMostSymbols];
    int used = 0;
    for (int symbol = 0; symbol < symbols; ++symbol) {
        lengths[symbol] = 0;
        if (counts[symbol] > 0) keys[used++] = std::min<uint64_t>(counts[symbol], uint64_t{1} << 54) << 9 | symbol;
    }
    // Fewer than two symbols: uncounted ones fill in (as count 0, first), so that the code is still complete.
    for (int symbol = 0; used < 2; ++symbol)
        if (counts[symbol] == 0) keys[used++] = static_cast<uint64_t>(symbol);
    std::sort(keys, keys + used);
    uint64_t weight[2 * huffmanMostSymbols];
    int depth[2 * huffmanMostSymbols];  // up to used - 1 before the limit is applied: more than a byte holds
    for (int i = 0; i < used; ++i)
        weight[i] = std::max<uint64_t>(keys[i] >> 9, 1);
    // Too deep a tree: halving the weights (rounding up, so none becomes 0) flattens it, and at the latest when all
    // are 1 it is as shallow as the symbols allow, which the limit admits. Halving keeps the order, so equal weights
    // stay ordered by count and a more frequent symbol never gets a longer code.
    while (huffmanDepths(weight, used, depth) > limit)
        for (int i = 0; i < used; ++i)
            weight[i] = (weight[i] + 1) / 2;
    for (int i = 0; i < used; ++i)
        lengths[keys[i] & 511] = static_cast<uint8_t>(depth[i]);
}

void huffmanCanonicalCodes(const uint8_t *lengths, int symbols, uint16_t *codes) {
    // Deflate's canonical code: shorter codes first, and among codes of one length the symbols in order.
    int lengthCount[16] = {};
    for (int symbol = 0; symbol < symbols; ++symbol)
        ++lengthCount[lengths[symbol]];
    lengthCount[0] = 0;
    int next[16] = {};
    for (int length = 1, code = 0; length <= 15; ++length) {
        code = (code + lengthCount[length - 1]) << 1;
        next[length] = code;
    }
    for (int symbol = 0; symbol < symbols; ++symbol) {
        const int length = lengths[symbol];
        codes[symbol] = 0;
        if (length == 0) continue;
        const unsigned code = static_cast<unsigned>(next[length]++);
        unsigned reversed = 0;
        for (int bit = 0; bit < length; ++bit)
            reversed |= ((code >> bit) & 1u) << (length - 1 - bit);
        codes[symbol] = static_cast<uint16_t>(reversed);
    }
}

}  // namespace ryn::cli
