// Channel pictures as a user's file holds them: the input is the file's bytes, decoded as PNG or JPEG by their
// signature. A forged or damaged file must be refused with a message or decoded within the limits; then the rows for
// a shared surface are made both ways round.
#include <stdint.h>

#include <string>

#include "RynLog.h"
#include "RynRunnerChannelImage.h"
#include "RynRunnerChannelSurfaces.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    ryn::cli::ChannelPixels pixels;
    std::string error;
    if (!ryn::cli::decodeChannelImage(bytes, "fuzz.png", pixels, error)) {
        RynAssert(!error.empty() && pixels.rgba.empty());
        return 0;
    }
    RynAssert(pixels.width >= 1 && pixels.height >= 1 && pixels.width <= ryn::cli::maximumChannelSide &&
              pixels.height <= ryn::cli::maximumChannelSide);
    RynAssert(pixels.rgba.size() == static_cast<size_t>(pixels.width) * pixels.height * 4);
    RynAssert(pixels.rgba.size() <= ryn::cli::maximumChannelBytes);
    RynAssert(ryn::cli::surfaceRows(pixels, true).size() == pixels.rgba.size());
    return 0;
}
