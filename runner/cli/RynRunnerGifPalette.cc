/*
 * Builds one frame's GIF palette by median cut and maps each pixel to an entry. A first pass
 * counts pixels and sums their exact 8-bit channels per 15-bit bin. Used bins seed one Box, and
 * measure() keeps a box's pixel count and widest channel range current after each split. Each
 * final box's entry is the rounded mean of its pixels' true colours. A last pass caches each used
 * bin's nearest entry, so the search runs once per bin, not once per pixel.
 */
#include "RynRunnerGifPalette.h"

#include <algorithm>
#include <array>
#include <vector>

namespace ryn::cli {

namespace {

const int bins = 1 << 15;  // 5 bits of red, green and blue

// Keeps the top 5 bits of red, green and blue, and ignores alpha. For (255, 128, 0) this gives 31
// << 10 | 16 << 5 | 0 = 32256.
inline int binOf(const uint8_t *pixel) {
    return (pixel[0] >> 3) << 10 | (pixel[1] >> 3) << 5 | pixel[2] >> 3;
}

inline int channelOf(int bin, int channel) {
    return (bin >> (10 - 5 * channel)) & 31;
}

/// A box of bins: those of `members` (indices into the list of used bins) and the pixels they count.
struct Box {
    std::vector<int> members;
    uint64_t pixels = 0;
    int longestChannel = 0;
    int longestRange = 0;
};

void measure(Box &box, const std::vector<uint32_t> &counts) {
    int low[3] = {31, 31, 31}, high[3] = {0, 0, 0};
    box.pixels = 0;
    for (int bin : box.members) {
        box.pixels += counts[bin];
        for (int c = 0; c < 3; ++c) {
            low[c] = std::min(low[c], channelOf(bin, c));
            high[c] = std::max(high[c], channelOf(bin, c));
        }
    }
    // Starting below 0 leaves a one-bin box at range 0 and an empty box at -1, and the loop splits
    // neither.
    box.longestRange = -1;
    for (int c = 0; c < 3; ++c)
        if (high[c] - low[c] > box.longestRange) {
            box.longestRange = high[c] - low[c];
            box.longestChannel = c;
        }
}

}  // namespace

void quantizeFrame(const RgbaFrame &frame, uint8_t *indices, int indexBytesPerRow, uint32_t palette[256]) {
    std::vector<uint32_t> counts(bins, 0);
    std::vector<uint64_t> sums(static_cast<size_t>(bins) * 3, 0);
    const uint8_t *pixel = frame.pixels.data();
    const size_t pixelCount = static_cast<size_t>(frame.width) * frame.height;
    for (size_t i = 0; i < pixelCount; ++i, pixel += 4) {
        const int bin = binOf(pixel);
        ++counts[bin];
        for (int c = 0; c < 3; ++c)
            sums[static_cast<size_t>(bin) * 3 + c] += pixel[c];
    }

    // Median cut: split the box with the widest range (ties: the most pixels) at its pixels' median along that
    // range, until there are 256 boxes or none can be split.
    std::vector<Box> boxes(1);
    // Bins are pushed in ascending order. An empty frame leaves no members and range -1, so the
    // loop stops at once.
    for (int bin = 0; bin < bins; ++bin)
        if (counts[bin]) boxes[0].members.push_back(bin);
    measure(boxes[0], counts);
    while (boxes.size() < 256) {
        auto widest = std::max_element(boxes.begin(), boxes.end(), [](const Box &a, const Box &b) {
            return a.longestRange != b.longestRange ? a.longestRange < b.longestRange : a.pixels < b.pixels;
        });
        // A widest range of 0 means every box holds a single bin, so no split can separate
        // colours.
        if (widest->longestRange <= 0) break;
        Box &box = *widest;
        const int channel = box.longestChannel;
        std::sort(box.members.begin(), box.members.end(),
                  [channel](int a, int b) { return channelOf(a, channel) < channelOf(b, channel); });
        uint64_t seen = 0;
        // The split leaves at least one bin on each side. Counts 10, 1, 1 stop at split 1 (20 >=
        // 12). Counts 1, 1, 10 never reach half and end at split 2, so the heavy bin goes to the
        // upper box.
        size_t split = 1;
        for (size_t i = 0; i + 1 < box.members.size(); ++i) {
            seen += counts[box.members[i]];
            split = i + 1;
            if (seen * 2 >= box.pixels) break;
        }
        Box upper;
        upper.members.assign(box.members.begin() + static_cast<long>(split), box.members.end());
        box.members.resize(split);
        measure(box, counts);
        measure(upper, counts);
        boxes.push_back(std::move(upper));
    }

    std::vector<std::array<int, 3>> colours;
    for (int i = 0; i < 256; ++i)
        palette[i] = 0xFF000000u;
    for (const Box &box : boxes) {
        uint64_t total[3] = {0, 0, 0};
        for (int bin : box.members)
            for (int c = 0; c < 3; ++c)
                total[c] += sums[static_cast<size_t>(bin) * 3 + c];
        std::array<int, 3> colour = {0, 0, 0};
        for (int c = 0; c < 3; ++c)
            colour[c] = box.pixels ? static_cast<int>((total[c] + box.pixels / 2) / box.pixels) : 0;
        palette[colours.size()] = 0xFF000000u | static_cast<uint32_t>(colour[0]) << 16 |
                                  static_cast<uint32_t>(colour[1]) << 8 | static_cast<uint32_t>(colour[2]);
        colours.push_back(colour);
    }

    // Each used bin's nearest entry, found once.
    std::vector<int16_t> nearest(bins, -1);
    for (int row = 0; row < frame.height; ++row) {
        const uint8_t *in = frame.pixels.data() + static_cast<size_t>(row) * frame.width * 4;
        uint8_t *out = indices + static_cast<size_t>(row) * indexBytesPerRow;
        for (int x = 0; x < frame.width; ++x, in += 4) {
            const int bin = binOf(in);
            if (nearest[bin] < 0) {
                int best = 0, bestDistance = 1 << 30;
                // Distance is measured from the bin's centre (5-bit 16 maps to 132), so every
                // pixel of one bin gets the same index.
                const int centre[3] = {channelOf(bin, 0) * 8 + 4, channelOf(bin, 1) * 8 + 4, channelOf(bin, 2) * 8 + 4};
                for (size_t i = 0; i < colours.size(); ++i) {
                    int distance = 0;
                    for (int c = 0; c < 3; ++c)
                        distance += (colours[i][c] - centre[c]) * (colours[i][c] - centre[c]);
                    // Strict less keeps the lowest index on ties. The largest possible distance, 3
                    // * 255^2, stays under the 1 << 30 start.
                    if (distance < bestDistance) bestDistance = distance, best = static_cast<int>(i);
                }
                nearest[bin] = static_cast<int16_t>(best);
            }
            out[x] = static_cast<uint8_t>(nearest[bin]);
        }
    }
}

}  // namespace ryn::cli
