/*
 * Maps the three color depths to their JSON names and bit counts through the single `entries`
 * table, which every conversion walks. `makeFromJson` matches text to a value, while `getJson` and
 * `getSummary` look a value up through `find`, and `getAllowedValues` copies the table in order.
 * The string forms wrap the JSON ones through the type-module helpers. `getGlInternalFormat` picks
 * a row of three internal formats by base format, then a column by depth.
 */
#include "RynImageColorDepth.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>
#include <iterator>

#include "RynList_RynImageColorDepth.h"
#include "RynLog.h"
#include "RynTypeModule.h"

// Fails the build unless the enumeration is 4 bytes, the 32-bit size the header declares for it.
static_assert(sizeof(RynImageColorDepth) == 4, "a 32-bit enumeration");

const char *const RynImageColorDepth__moduleDetails =
    "{ \"title\" : \"Image Color Depth\", \"description\" : \"An image's color bit-depth\", \"keywords\" : [ ], "
    "\"version\" : \"1.0.0\", "
    "\"dependencies\" : [ \"RynList_RynImageColorDepth\", \"RynText\", \"RynGlPool\" ] }";

namespace {

struct Entry {
    RynImageColorDepth value;
    const char *json;
    int bits;
};

// Row order is value order, so `getAllowedValues` lists 8, 16, 32. A new depth needs a row here to
// be named, summarised or listed.
const Entry entries[] = {
    {RynImageColorDepth_8, "8bpc", 8},
    {RynImageColorDepth_16, "16bpc", 16},
    {RynImageColorDepth_32, "32bpc", 32},
};

// Linear scan over three rows. It gives null for a value outside the table, which callers turn
// into an empty JSON string or 0 bits.
const Entry *find(RynImageColorDepth value) {
    for (const Entry &entry : entries)
        if (entry.value == value) return &entry;
    return nullptr;
}

// Names of the base formats a caller is likely to pass by mistake, for the error message.
const char *baseFormatName(unsigned int format) {
    switch (format) {
        case GL_RED:
            return "GL_RED";
        case GL_GREEN:
            return "GL_GREEN";
        case GL_BLUE:
            return "GL_BLUE";
        case GL_ALPHA:
            return "GL_ALPHA";
        case GL_RG:
            return "GL_RG";
        case GL_RED_INTEGER:
            return "GL_RED_INTEGER";
        case GL_RG_INTEGER:
            return "GL_RG_INTEGER";
        case GL_RGB_INTEGER:
            return "GL_RGB_INTEGER";
        case GL_RGBA_INTEGER:
            return "GL_RGBA_INTEGER";
        case GL_BGRA_INTEGER:
            return "GL_BGRA_INTEGER";
        case GL_DEPTH_COMPONENT:
            return "GL_DEPTH_COMPONENT";
        case GL_DEPTH_STENCIL:
            return "GL_DEPTH_STENCIL";
        case GL_STENCIL_INDEX:
            return "GL_STENCIL_INDEX";
        case GL_COLOR_INDEX:
            return "GL_COLOR_INDEX";
        case GL_INTENSITY:
            return "GL_INTENSITY";
        case GL_RGB8:
            return "GL_RGB8";
        case GL_RGBA8:
            return "GL_RGBA8";
        default:
            return "unknown";
    }
}

}  // namespace

RynImageColorDepth RynImageColorDepth_makeFromJson(json_object *json) {
    // Anything not a JSON string falls back to 8 bits, as does a name that matches no row below.
    if (!json_object_is_type(json, json_type_string)) return RynImageColorDepth_8;
    const char *text = json_object_get_string(json);
    for (const Entry &entry : entries)
        if (strcmp(text, entry.json) == 0) return entry.value;
    return RynImageColorDepth_8;
}

json_object *RynImageColorDepth_getJson(RynImageColorDepth value) {
    const Entry *entry = find(value);
    return json_object_new_string(entry ? entry->json : "");
}

RynList_RynImageColorDepth RynImageColorDepth_getAllowedValues(void) {
    RynList_RynImageColorDepth values = RynListCreate_RynImageColorDepth();
    for (const Entry &entry : entries)
        RynListAppendValue_RynImageColorDepth(values, entry.value);
    return values;
}

char *RynImageColorDepth_getSummary(RynImageColorDepth value) {
    const Entry *entry = find(value);
    // For example, RynImageColorDepth_32 gives "32 bits per channel", and a value of 7 gives "0
    // bits per channel".
    return ryn::typemodule::format("%d bits per channel", entry ? entry->bits : 0);
}

RynImageColorDepth RynImageColorDepth_makeFromString(const char *text) {
    return ryn::typemodule::makeFromString(text, RynImageColorDepth_makeFromJson);
}

char *RynImageColorDepth_getString(RynImageColorDepth value) {
    return ryn::typemodule::takeJsonString(RynImageColorDepth_getJson(value));
}

void RynImageColorDepth_retain(RynImageColorDepth) {}

void RynImageColorDepth_release(RynImageColorDepth) {}

unsigned int RynImageColorDepth_getGlInternalFormat(unsigned int baseFormat, RynImageColorDepth depth) {
    struct Row {
        unsigned int bits8, bits16, bits32;
    };
    Row row;
    // Base formats with the same channels share a row: GL_BGR and GL_YCBCR_422_APPLE get RGB's
    // formats, and GL_BGRA gets RGBA's.
    switch (baseFormat) {
        case GL_RGB:
        case GL_BGR:
        case GL_YCBCR_422_APPLE:
            row = {GL_RGB, GL_RGB16F_ARB, GL_RGB32F_ARB};
            break;
        case GL_RGBA:
        case GL_BGRA:
            row = {GL_RGBA, GL_RGBA16F_ARB, GL_RGBA32F_ARB};
            break;
        case GL_LUMINANCE:
            row = {GL_LUMINANCE8, GL_LUMINANCE16F_ARB, GL_LUMINANCE32F_ARB};
            break;
        case GL_LUMINANCE_ALPHA:
            row = {GL_LUMINANCE8_ALPHA8, GL_LUMINANCE_ALPHA16F_ARB, GL_LUMINANCE_ALPHA32F_ARB};
            break;
        default:
            RynLog("RynImageColorDepth", __LINE__, __func__, "Error: Unknown baseFormat %x (%s)", baseFormat,
                   baseFormatName(baseFormat));
            // An unknown base format gives GL_RGB whatever the depth, after logging its hex value
            // and name.
            return GL_RGB;
    }
    // For example, GL_LUMINANCE_ALPHA at 16 bits gives GL_LUMINANCE_ALPHA16F_ARB;
    // RynImageColorDepth_8 and any value outside the enum fall through to the 8-bit column.
    if (depth == RynImageColorDepth_16) return row.bits16;
    if (depth == RynImageColorDepth_32) return row.bits32;
    return row.bits8;
}
