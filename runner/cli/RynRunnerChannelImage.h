/**
 * The pictures `ryn-runner render --channelN` reads: PNG and JPEG files decoded into 8-bit RGBA (16-bit PNGs also
 * into 16-bit RGBA), checked against
 * the runner's limits before any pixel is allocated. Everything in a file is outside input: a forged or truncated
 * file is an error, never a crash.
 */
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace ryn::cli {

/// A decoded picture: rows top-down, 4 bytes a pixel (red, green, blue, alpha, not premultiplied). A 16-bit PNG has
/// its full values in `rgba16` too (4 channels a pixel, the machine's byte order); `rgba` holds their high bytes.
struct ChannelPixels {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba;
    std::vector<uint16_t> rgba16;  ///< empty unless the picture has 16 bits a channel
    bool sixteenBits() const { return !rgba16.empty(); }
};

/// The most pixels a side, and the most bytes of decoded RGBA, a channel picture may have.
constexpr uint32_t maximumChannelSide = 16384;
constexpr size_t maximumChannelBytes = size_t(256) << 20;
/// The largest channel file read (256 MB).
constexpr size_t maximumChannelFileBytes = size_t(256) << 20;

/// Decodes a PNG or JPEG file's bytes (told apart by their signature). `name` names the file in messages. False, with
/// `error` set, for another format, a size beyond the limits, or a damaged or truncated file. Thread-safe.
bool decodeChannelImage(const std::string &bytes, const std::string &name, ChannelPixels &pixels, std::string &error);

/// Reads the file at `path` (a regular file within maximumChannelFileBytes, RynRunnerInputFile.h) and decodes it.
bool loadChannelImage(const std::string &path, ChannelPixels &pixels, std::string &error);

/// Shadertoy's keyboard texture with every key up: 256 × 3, all zero.
ChannelPixels keyboardPixels();

}  // namespace ryn::cli
