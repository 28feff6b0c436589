/*
 * Turns each channel's picture, keyboard state or cube map into a shared surface, plus the JSON
 * port value that names that surface. load handles the channels in order. It builds a cube map
 * from six faces or one cross through assembleCube, converts the rows with surfaceRows or
 * surfaceRows16, makes the surface, and stores it beside its ChannelPortValue, so surfaces and
 * values stay matched by index. Every failure goes through release, which empties both lists, so a
 * failed load leaves nothing held; the destructor calls release as well.
 */
#include "RynRunnerChannelSurfaces.h"

#include <cstring>

#include "RynIoSurfaceFromPixels.h"

namespace ryn::cli {

namespace {

/// Copies a `side` square of `from` (`fromWidth` pixels wide, 4 channels each) at (column, row) in faces into `to` at
/// face `index`, turned half round when `turned`.
template <typename Channel>
void copyFacePixels(const std::vector<Channel> &from, uint32_t fromWidth, uint32_t side, uint32_t column, uint32_t row,
                    bool turned, uint32_t index, std::vector<Channel> &to) {
    // Face `index` starts at row index * side of a picture one face wide, so with side 256 face 2
    // begins at row 512; `turned` mirrors both axes, so x = 0 reads the source column side - 1.
    for (uint32_t y = 0; y < side; ++y)
        for (uint32_t x = 0; x < side; ++x) {
            const uint32_t sourceX = column * side + (turned ? side - 1 - x : x);
            const uint32_t sourceY = row * side + (turned ? side - 1 - y : y);
            // All four channels of a pixel are copied in one memcpy; the size_t cast makes the
            // multiplications by side and by 4 happen in size_t.
            memcpy(&to[(static_cast<size_t>(index * side + y) * side + x) * 4],
                   &from[(static_cast<size_t>(sourceY) * fromWidth + sourceX) * 4], 4 * sizeof(Channel));
        }
}

/// The same for both depths of a picture: `to` has 16 bits when `from` has (or, for a face of 8 bits among 16-bit
/// ones, its 8 bits widened).
void copyFace(const ChannelPixels &from, uint32_t side, uint32_t column, uint32_t row, bool turned, uint32_t index,
              ChannelPixels &to) {
    copyFacePixels(from.rgba, from.width, side, column, row, turned, index, to.rgba);
    // A cube with no 16-bit face has an empty rgba16, so only the 8-bit copy is made.
    if (to.rgba16.empty()) return;
    if (from.sixteenBits()) {
        copyFacePixels(from.rgba16, from.width, side, column, row, turned, index, to.rgba16);
        return;
    }
    // The whole 8-bit picture is widened, keeping its layout so the same width and cells apply;
    // multiplying by 257 maps 0 to 0, 128 to 32896 and 255 to 65535.
    std::vector<uint16_t> widened(from.rgba.size());
    for (size_t i = 0; i < widened.size(); ++i)
        widened[i] = static_cast<uint16_t>(from.rgba[i] * 257);
    copyFacePixels(widened, from.width, side, column, row, turned, index, to.rgba16);
}

std::string sizeText(const ChannelPixels &pixels) {
    return std::to_string(pixels.width) + "x" + std::to_string(pixels.height);
}

}  // namespace

// Swaps red and blue to give BGRA. With flip, output row 0 reads the last input row: for a height
// of 3, output rows 0, 1 and 2 come from input rows 2, 1 and 0.
std::vector<uint8_t> surfaceRows(const ChannelPixels &pixels, bool flip) {
    const size_t rowBytes = static_cast<size_t>(pixels.width) * 4;
    std::vector<uint8_t> rows(rowBytes * pixels.height);
    for (uint32_t row = 0; row < pixels.height; ++row) {
        const uint8_t *in = &pixels.rgba[rowBytes * (flip ? pixels.height - 1 - row : row)];
        uint8_t *out = &rows[rowBytes * row];
        // Straight colours, as Shadertoy samples its pictures: the surface's JSON says so ("alpha": "straight").
        for (uint32_t x = 0; x < pixels.width; ++x, in += 4, out += 4) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
            out[3] = in[3];
        }
    }
    return rows;
}

// Only the rows move; the channels keep the picture's order, so whole rows are copied.
std::vector<uint16_t> surfaceRows16(const ChannelPixels &pixels, bool flip) {
    const size_t rowChannels = static_cast<size_t>(pixels.width) * 4;
    std::vector<uint16_t> rows(rowChannels * pixels.height);
    // Straight colours, in the 16-bit format's own order (red first): only the rows' order changes.
    for (uint32_t row = 0; row < pixels.height; ++row)
        memcpy(&rows[rowChannels * row], &pixels.rgba16[rowChannels * (flip ? pixels.height - 1 - row : row)],
               rowChannels * sizeof(uint16_t));
    return rows;
}

bool assembleCube(const std::vector<ChannelPixels> &faces, const std::vector<std::string> &names,
                  ChannelPixels &stacked, std::string &error) {
    // Resetting first means a failed call leaves `stacked` empty; `names` must have an entry for
    // each face, as it is indexed alongside `faces`.
    stacked = ChannelPixels();
    uint32_t side = 0;
    if (faces.size() == 6) {
        // Face 0's width sets the side, and every face is then checked against it, including face
        // 0's own height.
        side = faces[0].width;
        for (size_t index = 0; index < faces.size(); ++index)
            if (faces[index].width != side || faces[index].height != side) {
                error = "the cube face " + names[index] + " is " + sizeText(faces[index]) +
                        ": the six faces must be squares of one size (" + sizeText(faces[0]) + " as the first)";
                return false;
            }
    } else if (faces.size() == 1) {
        const ChannelPixels &cross = faces[0];
        // A 1024x768 cross is wide and gives side 256; a 768x1024 cross is tall and also gives
        // side 256.
        const bool wide = cross.width % 4 == 0 && cross.width / 4 * 3 == cross.height;
        const bool tall = cross.width % 3 == 0 && cross.width / 3 * 4 == cross.height;
        if (!wide && !tall) {
            error = "the cube cross " + names[0] + " is " + sizeText(cross) +
                    ": a cross is 4 faces wide and 3 high (or 3 wide and 4 high)";
            return false;
        }
        side = wide ? cross.width / 4 : cross.width / 3;
    } else {
        error = "a cube map takes six faces or one cross picture";
        return false;
    }
    stacked.width = side;
    stacked.height = side * 6;
    // The 8-bit picture is always made, one face wide and six faces high, with four channels per
    // pixel.
    stacked.rgba.assign(static_cast<size_t>(side) * side * 6 * 4, 0);
    // Any face of 16 bits makes the cube 16-bit.
    for (const ChannelPixels &face : faces)
        if (face.sixteenBits()) stacked.rgba16.assign(stacked.rgba.size(), 0);
    if (faces.size() == 6) {
        for (uint32_t index = 0; index < 6; ++index)
            copyFace(faces[index], side, 0, 0, false, index, stacked);
        return true;
    }
    const ChannelPixels &cross = faces[0];
    // Whether the cross is wide is recovered from its ratio: width / side is 4 for a wide cross
    // and 3 for a tall one.
    const bool wide = cross.width / side == 4;
    // Where each face lies in the cross (column, row), in the order +x, -x, +y, -y, +z, -z.
    const uint32_t wideCells[6][2] = {{2, 1}, {0, 1}, {1, 0}, {1, 2}, {1, 1}, {3, 1}};
    // The two layouts differ only in where -z lies: column 3 of the middle row, or column 1 of the
    // bottom row.
    const uint32_t tallCells[6][2] = {{2, 1}, {0, 1}, {1, 0}, {1, 2}, {1, 1}, {1, 3}};
    for (uint32_t index = 0; index < 6; ++index) {
        const uint32_t *cell = wide ? wideCells[index] : tallCells[index];
        // A tall cross carries -z below -y, seen from behind: upside down.
        copyFace(cross, side, cell[0], cell[1], !wide && index == 5, index, stacked);
    }
    return true;
}

// Channel 2 gives "ImageWithShadertoy:Channel2"; the same port serves a cube map.
std::string channelPort(size_t number) {
    return "ImageWithShadertoy:Channel" + std::to_string(number);
}

bool ChannelSurfaces::load(const ChannelList &channels, std::vector<std::string> &notes, std::string &error) {
    // Releasing first means a second load drops the surfaces of the first.
    release();
    for (size_t number = 0; number < channels.size(); ++number) {
        const ChannelOptions &channel = channels[number];
        ChannelPixels pixels;
        std::string name;
        switch (channel.source) {
            case ChannelOptions::Source::none:
                // A channel with no source pushes no surface and no value, so value positions can
                // differ from channel numbers; the port and option still use the channel number.
                continue;
            case ChannelOptions::Source::keyboard:
                pixels = keyboardPixels();
                name = "the keyboard";
                break;
            case ChannelOptions::Source::picture:
                // On failure `name` stays empty and `error` is already set; the empty name below
                // is what stops the load.
                if (!loadChannelImage(channel.path, pixels, error)) break;
                name = channel.path;
                break;
            case ChannelOptions::Source::cube: {
                std::vector<ChannelPixels> faces(channel.cubeFiles.size());
                bool loaded = true;
                for (size_t index = 0; loaded && index < faces.size(); ++index)
                    loaded = loadChannelImage(channel.cubeFiles[index], faces[index], error);
                // A cube map is named in messages by its first file.
                if (loaded && assembleCube(faces, channel.cubeFiles, pixels, error)) name = channel.cubeFiles[0];
                break;
            }
        }
        // Every source that fails leaves the name empty, and every source that succeeds sets it.
        if (name.empty()) {
            release();
            return false;
        }
        const bool cube = channel.source == ChannelOptions::Source::cube;
        // A cube map's faces are stacked upright; the node lays them out itself. A 16-bit picture travels as a 16-bit
        // surface, which the composition keeps at full depth.
        RynIoSurfaceRef surface = nullptr;
        if (pixels.sixteenBits()) {
            // The 8-bit pixels are dropped before the 16-bit rows are built.
            pixels.rgba = std::vector<uint8_t>();  // no longer needed: the 16-bit values go
            // A cube map is always flipped, whatever the channel's flip option says.
            const std::vector<uint16_t> rows = surfaceRows16(pixels, cube || channel.flip);
            // A row of the 16-bit surface is width * 8 bytes: four channels of two bytes each.
            surface = RynIoSurface_makeFromPixelsInFormat(pixels.width, pixels.height, RynIoSurface_pixelFormatRgba16,
                                                          rows.data(), static_cast<size_t>(pixels.width) * 8);
        } else {
            const std::vector<uint8_t> rows = surfaceRows(pixels, cube || channel.flip);
            surface = RynIoSurface_makeFromPixels(pixels.width, pixels.height, rows.data(),
                                                  static_cast<size_t>(pixels.width) * 4);
        }
        if (!surface) {
            error = "couldn't make a shared surface for " + name + " (see the message above)";
            release();
            return false;
        }
        // Pushed just before its value, so surfaces and values keep the same order and count.
        surfaces.push_back(surface);
        // Channel 1 as a cube map gives "--channel1-cube".
        const std::string option = "--channel" + std::to_string(number) + (cube ? "-cube" : "");
        // The JSON gives the surface's ID, its size in pixels, the channel's sampling members,
        // straight alpha, and the cubeMap flag for a cube.
        values.push_back({channelPort(number),
                          "{\"ioSurface\": " + std::to_string(RynIoSurface_getId(surface)) + ", \"pixelsWide\": " +
                              std::to_string(pixels.width) + ", \"pixelsHigh\": " + std::to_string(pixels.height) +
                              ", " + samplingJsonMembers(channel) + ", \"alpha\": \"straight\"" +
                              (cube ? ", \"cubeMap\": true" : "") + "}",
                          option});
    }
    return true;
}

std::vector<uint32_t> ChannelSurfaces::surfaceIds() const {
    std::vector<uint32_t> ids;
    for (RynIoSurfaceRef surface : surfaces)
        ids.push_back(RynIoSurface_getId(surface));
    return ids;
}

// True when no surface is held.
bool ChannelSurfaces::allReceived() const {
    for (RynIoSurfaceRef surface : surfaces)
        if (!RynIoSurface_wasReceived(surface)) return false;
    return true;
}

// Both lists are emptied, so a second call releases nothing twice.
void ChannelSurfaces::release() {
    for (RynIoSurfaceRef surface : surfaces)
        RynIoSurface_release(surface);
    surfaces.clear();
    values.clear();
}

}  // namespace ryn::cli
