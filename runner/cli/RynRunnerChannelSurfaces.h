/**
 * How channel pictures travel to the composition: each becomes a shared surface the runner makes (the documented
 * 8-bit format, docs/shared-surfaces.md), named by the interprocess JSON the runner sets as the channel's port value.
 * The composition copies the pixels into a texture once, when the value is set, and signals `received`. Every job's
 * composition reads the same surface; the runner unlinks it when the render ends (or when the object goes).
 */
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "RynIoSurface.h"
#include "RynRunnerChannelImage.h"
#include "RynRunnerChannelOptions.h"

namespace ryn::cli {

/// The rows of a shared surface for `pixels`: BGRA with straight (not premultiplied) colours, bottom row first. With
/// `flip` the picture is upright in texture coordinates from the bottom left (its top row last), as Shadertoy shows
/// pictures by default; without, its top row comes first.
std::vector<uint8_t> surfaceRows(const ChannelPixels &pixels, bool flip);
/// The same for a 16-bit picture (its `rgba16`): RGBA16 rows, the 16-bit surface format, in the same order.
std::vector<uint16_t> surfaceRows16(const ChannelPixels &pixels, bool flip);

/// The six faces of a cube map (+x, -x, +y, -y, +z, -z), each square and upright, stacked top to bottom into one
/// picture a face wide and six high. `faces` holds six pictures of one square size, or one cross: 4:3 (+y above,
/// -x +z +x -z across, -y below) or 3:4 (-x +z +x across, -z upside down at the bottom). False with `error` set.
bool assembleCube(const std::vector<ChannelPixels> &faces, const std::vector<std::string> &names,
                  ChannelPixels &stacked, std::string &error);

/// The port that takes a channel's picture ("ImageWithShadertoy:Channel0"), or its cube map.
std::string channelPort(size_t number);

/// A port to set for a channel: its identifier, the interprocess JSON naming the surface, and the option that asked.
struct ChannelPortValue {
    std::string port;
    std::string json;
    std::string option;
};

/// The channels' surfaces, held for one render. Not thread-safe: one thread loads, reads and releases.
class ChannelSurfaces {
public:
    ChannelSurfaces() = default;
    ~ChannelSurfaces() { release(); }
    ChannelSurfaces(const ChannelSurfaces &) = delete;
    ChannelSurfaces &operator=(const ChannelSurfaces &) = delete;

    /// Reads and decodes every channel's files and writes each into a new surface; false with `error` set (and
    /// nothing held) when a file can't be read or decoded or a surface can't be made. `notes` gets what the user
    /// should know (a 16-bit picture reduced to 8 bits).
    bool load(const ChannelList &channels, std::vector<std::string> &notes, std::string &error);

    /// The port values of the loaded channels, in channel order.
    const std::vector<ChannelPortValue> &portValues() const { return values; }
    /// The surfaces' IDs, in the same order.
    std::vector<uint32_t> surfaceIds() const;
    /// Whether a composition has copied every surface.
    bool allReceived() const;
    /// Unlinks the surfaces (idempotent).
    void release();

private:
    std::vector<RynIoSurfaceRef> surfaces;  ///< held, one per value
    std::vector<ChannelPortValue> values;
};

}  // namespace ryn::cli
