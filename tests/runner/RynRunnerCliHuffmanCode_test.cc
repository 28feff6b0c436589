// The Huffman codes of the fast PNG compressor: whatever the counts (very skewed ones, counts that make Huffman's
// tree deeper than deflate allows, a single symbol), the lengths stay within the limit and make a complete code, and
// the canonical codes are the ones deflate's decoders rebuild from the lengths.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RynRunnerHuffmanCode.h"

namespace {

using ryn::cli::huffmanCanonicalCodes;
using ryn::cli::huffmanCodeLengths;

struct Case {
    std::string name;
    std::vector<uint64_t> counts;
    int limit;
};

std::vector<Case> cases() {
    std::vector<Case> all;
    // One symbol ten million times, the others once (a flat frame's zero bytes among a few others).
    std::vector<uint64_t> skewed(286, 1);
    skewed[0] = 10000000;
    all.push_back({"skewed", skewed, 12});
    // Fibonacci counts: Huffman's tree is a chain as deep as there are symbols, far over any limit.
    std::vector<uint64_t> fibonacci(286, 0);
    for (size_t i = 0; i < 40; ++i)
        fibonacci[i] = i < 2 ? 1 : fibonacci[i - 1] + fibonacci[i - 2];
    all.push_back({"fibonacci, 40 symbols", fibonacci, 12});
    all.push_back(
        {"fibonacci, code lengths' alphabet", std::vector<uint64_t>(fibonacci.begin(), fibonacci.begin() + 19), 7});
    // Powers of two: each symbol twice the one before, again a chain.
    std::vector<uint64_t> powers(286, 0);
    for (size_t i = 0; i < 60; ++i)
        powers[i * 4] = uint64_t{1} << i;
    all.push_back({"powers of two", powers, 15});
    all.push_back({"uniform", std::vector<uint64_t>(286, 5), 12});
    std::vector<uint64_t> one(286, 0);
    one[256] = 1;
    all.push_back({"one symbol", one, 12});
    all.push_back({"no symbol", std::vector<uint64_t>(19, 0), 7});
    std::vector<uint64_t> two(19, 0);
    two[18] = 3;
    two[0] = 100000;
    all.push_back({"two symbols", two, 7});
    return all;
}

TEST(RynRunnerCliHuffmanCodeTest, LengthsStayWithinTheLimitAndMakeACompleteCode) {
    for (const Case &test : cases()) {
        SCOPED_TRACE(test.name);
        const int symbols = static_cast<int>(test.counts.size());
        std::vector<uint8_t> lengths(symbols, 99);
        huffmanCodeLengths(test.counts.data(), symbols, test.limit, lengths.data());
        // Kraft's sum in units of 2^-15: exactly 1 for a complete code, more for an over-subscribed one.
        uint64_t kraft = 0;
        int coded = 0;
        for (int symbol = 0; symbol < symbols; ++symbol) {
            if (test.counts[symbol] > 0) {
                EXPECT_GT(lengths[symbol], 0) << "symbol " << symbol << " is counted";
            }
            EXPECT_LE(lengths[symbol], test.limit) << "symbol " << symbol;
            if (lengths[symbol] == 0 || lengths[symbol] > 15) continue;
            kraft += uint64_t{1} << (15 - lengths[symbol]);
            ++coded;
        }
        EXPECT_EQ(kraft, uint64_t{1} << 15) << "the code is incomplete or over-subscribed";
        EXPECT_GE(coded, 2);
    }
}

TEST(RynRunnerCliHuffmanCodeTest, MoreFrequentSymbolsGetCodesNoLonger) {
    std::vector<uint64_t> counts(286);
    for (size_t i = 0; i < counts.size(); ++i)
        counts[i] = (i * 7919) % 1000 + 1;
    std::vector<uint8_t> lengths(counts.size());
    huffmanCodeLengths(counts.data(), static_cast<int>(counts.size()), 12, lengths.data());
    for (size_t a = 0; a < counts.size(); ++a)
        for (size_t b = 0; b < counts.size(); ++b)
            if (counts[a] > counts[b]) {
                ASSERT_LE(lengths[a], lengths[b]) << a << " against " << b;
            }
}

TEST(RynRunnerCliHuffmanCodeTest, CanonicalCodesAreDeflatesReversed) {
    // RFC 1951's example: lengths 3 3 3 3 3 2 4 4 give codes 010 011 100 101 110 00 1110 1111, sent lowest bit first.
    const uint8_t lengths[8] = {3, 3, 3, 3, 3, 2, 4, 4};
    uint16_t codes[8];
    huffmanCanonicalCodes(lengths, 8, codes);
    const uint16_t expected[8] = {0b010, 0b110, 0b001, 0b101, 0b011, 0b00, 0b0111, 0b1111};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(codes[i], expected[i]) << "symbol " << i;
}

}  // namespace
