// RynColor's type-module functions: JSON and text forms, hex, summaries, comparison.
#include "RynColor.h"

#include <json-c/json.h>
#include <math.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "RynHeap.h"
#include "RynInteger.h"
#include "RynReal.h"
#include "RynTypeModule.h"

// A constant JSON text describing the module; its dependencies name the colour list, real and text
// modules.
extern "C" const char *const RynColor__moduleDetails =
    "{ \"title\" : \"Color\", "
    "\"description\" : \"A color, with component values specifying red, green, blue, and alpha (opacity).\", "
    "\"keywords\" : [ \"rgba\" ], "
    "\"version\" : \"1.0.0\", "
    "\"dependencies\" : [ \"RynList_RynColor\", \"RynReal\", \"RynText\" ] }";

// Lists and shader uniforms hand colours on as four packed floats.
static_assert(offsetof(RynColor, r) == 0 && offsetof(RynColor, g) == 4 && offsetof(RynColor, b) == 8 &&
                  offsetof(RynColor, a) == 12 && sizeof(RynColor) == 16,
              "RynColor layout");

namespace {

using ryn::typemodule::format;
using ryn::typemodule::narrowToFloat;

/// Reads the "#" hex forms: "#rgb", "#rgba", "#rrggbb", "#rrggbbaa". `length` counts the "#".
RynColor colorFromHex(const char *text, size_t length) {
    // digit reads one character through RynInteger_makeFromHexByte. pair combines two characters
    // as high × 16 + low, so digits 15 and 15 give 255, which divides to 1.
    auto digit = [&](size_t i) { return static_cast<float>(RynInteger_makeFromHexByte(text[i])); };
    auto pair = [&](size_t i) { return digit(i) * 16 + digit(i + 1); };
    // length counts the '#'. Lengths 4 and 5 use one digit per channel divided by 15; lengths 7
    // and 9 use two digits divided by 255. With no alpha digits, alpha is 1. Any other length,
    // such as "#12345", gives transparent black.
    switch (length) {
        case 4:
            return RynColor{digit(1) / 15.f, digit(2) / 15.f, digit(3) / 15.f, 1};
        case 5:
            return RynColor{digit(1) / 15.f, digit(2) / 15.f, digit(3) / 15.f, digit(4) / 15.f};
        case 7:
            return RynColor{pair(1) / 255.f, pair(3) / 255.f, pair(5) / 255.f, 1};
        case 9:
            return RynColor{pair(1) / 255.f, pair(3) / 255.f, pair(5) / 255.f, pair(7) / 255.f};
        default:
            return RynColor{0, 0, 0, 0};
    }
}

RynColor colorFromArray(json_object *js) {
    // The defaults are opaque black. The loop stops at four elements or at the array's end, so [1,
    // 0] reads as (1, 0, 0, 1) and extra elements are ignored.
    RynColor color{0, 0, 0, 1};
    const size_t count = json_object_array_length(js);
    float *components[] = {&color.r, &color.g, &color.b, &color.a};
    for (size_t i = 0; i < 4 && i < count; ++i)
        *components[i] = narrowToFloat(json_object_get_double(json_object_array_get_idx(js, i)));
    return color;
}

RynColor colorFromObject(json_object *js) {
    // Unlike the array form, absent keys stay 0, alpha included, so {"r": 1} reads as transparent
    // red.
    RynColor color{0, 0, 0, 0};
    const char *keys[] = {"r", "g", "b", "a"};
    float *components[] = {&color.r, &color.g, &color.b, &color.a};
    for (int i = 0; i < 4; ++i) {
        json_object *member = nullptr;
        if (json_object_object_get_ex(js, keys[i], &member))
            *components[i] = narrowToFloat(RynReal_makeFromJson(member));
    }
    return color;
}

}  // namespace

extern "C" {

RynColor RynColor_makeWithRGBA(float r, float g, float b, float a) {
    return RynColor{r, g, b, a};
}

uint8_t RynColor__to8Bit(float component) {
    // NaN fails both comparisons and gives 0. Inside (0, 1) the product is truncated: 0.5 gives
    // 127.5, stored as 127.
    if (component >= 1) return 255;
    if (component > 0) return static_cast<uint8_t>(255.0 * component);
    return 0;
}

RynColor RynColor_makeFromJson(json_object *js) {
    switch (json_object_get_type(js)) {
        case json_type_array:
            return colorFromArray(js);
        case json_type_string: {
            const char *text = json_object_get_string(js);
            const size_t length = static_cast<size_t>(json_object_get_string_len(js));
            // Hex is tried only when the text starts with '#'. An empty string skips it and
            // reaches sscanf.
            if (length > 0 && text[0] == '#') return colorFromHex(text, length);
            RynColor color{0, 0, 0, 1};
            // sscanf fills as many of the four fields as it can read, each at most 20 characters;
            // the rest keep the opaque black defaults, so "0.5, 0.25" gives (0.5, 0.25, 0, 1).
            sscanf(text, "%20g, %20g, %20g, %20g", &color.r, &color.g, &color.b, &color.a);
            return color;
        }
        case json_type_object:
            return colorFromObject(js);
        // Null, numbers and booleans fall through to here and give transparent black.
        default:
            return RynColor{0, 0, 0, 0};
    }
}

json_object *RynColor_getJson(RynColor value) {
    json_object *js = json_object_new_object();
    json_object_object_add(js, "r", RynReal_getJson(value.r));
    json_object_object_add(js, "g", RynReal_getJson(value.g));
    json_object_object_add(js, "b", RynReal_getJson(value.b));
    json_object_object_add(js, "a", RynReal_getJson(value.a));
    return js;
}

RynColor RynColor_makeFromString(const char *text) {
    return ryn::typemodule::makeFromString(text, RynColor_makeFromJson);
}

char *RynColor_getString(RynColor value) {
    json_object *js = RynColor_getJson(value);
    // Unlike most types, a colour's text is json-c's default (spaced) output.
    char *text = strdup(json_object_to_json_string(js));
    json_object_put(js);
    return text;
}

char *RynColor_getHex(RynColor value, bool includeAlpha) {
    char *text = includeAlpha ? format("#%02x%02x%02x%02x", RynColor__to8Bit(value.r), RynColor__to8Bit(value.g),
                                       RynColor__to8Bit(value.b), RynColor__to8Bit(value.a))
                              : format("#%02x%02x%02x", RynColor__to8Bit(value.r), RynColor__to8Bit(value.g),
                                       RynColor__to8Bit(value.b));
    // Unlike the other text getters here, the hex text is registered with free as its deallocator.
    RynRegister(text, free);
    return text;
}

char *RynColor_getShortSummary(RynColor value) {
    // The swatch uses only the 8-bit red, green and blue; alpha appears only as a number.
    return format(
        "<span style='background-color:#%02x%02x%02x;'>&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;</span> %4.02f, %4.02f, %4.02f, "
        "%4.02f",
        RynColor__to8Bit(value.r), RynColor__to8Bit(value.g), RynColor__to8Bit(value.b), value.r, value.g, value.b,
        value.a);
}

char *RynColor_getSummary(RynColor value) {
    // Eight bytes hold '#', six hex digits and the terminator. Each uint8_t prints as exactly two
    // digits under %02x, so the text always fits.
    char hex[8];
    snprintf(hex, sizeof hex, "#%02x%02x%02x", RynColor__to8Bit(value.r), RynColor__to8Bit(value.g),
             RynColor__to8Bit(value.b));
    return format(
        "<style> th,td { text-align: right; } td { font-weight: normal; } .left { text-align: left; } </style> "
        "<table cellspacing=6> "
        "<tr> <td class='left'><span style='background-color:%s;'>&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;</span></td> "
        "<th>Red</th> <th>Green</th> <th>Blue</th> <th>Alpha</th> </tr> "
        "<tr> <th>Normalized:</th> <td>%4.03f</td> <td>%4.03f</td> <td>%4.03f</td> <td>%4.03f</td> </tr> "
        "<tr> <th>8-bit:</th> <td>%d</td> <td>%d</td> <td>%d</td> <td>%d</td> </tr> "
        "<tr> <th>Hex:</th> <td class='left' colspan=4>&nbsp;%s</td> </tr> </table>",
        hex, value.r, value.g, value.b, value.a, RynColor__to8Bit(value.r), RynColor__to8Bit(value.g),
        RynColor__to8Bit(value.b), RynColor__to8Bit(value.a), hex);
}

bool RynColor_areEqual(RynColor a, RynColor b) {
    return RynReal_areEqual(a.r, b.r) && RynReal_areEqual(a.g, b.g) && RynReal_areEqual(a.b, b.b) &&
           RynReal_areEqual(a.a, b.a);
}

bool RynColor_areEqualWithinTolerance(RynColor a, RynColor b, float tolerance) {
    // Every component must differ by at most tolerance, inclusive; a NaN difference fails the
    // comparison.
    return fabsf(a.r - b.r) <= tolerance && fabsf(a.g - b.g) <= tolerance && fabsf(a.b - b.b) <= tolerance &&
           fabsf(a.a - b.a) <= tolerance;
}

bool RynColor_isLessThan(RynColor a, RynColor b) {
    // The order is lexicographic on r, then g, b and a: (0.2, 0.9, 0, 0) is less than (0.3, 0, 0,
    // 0) because r decides first. A component is compared only when the earlier ones are neither
    // less nor greater.
    if (a.r < b.r) return true;
    if (b.r < a.r) return false;
    if (a.g < b.g) return true;
    if (b.g < a.g) return false;
    if (a.b < b.b) return true;
    if (b.b < a.b) return false;
    return a.a < b.a;
}

void RynColor_retain(RynColor) {}
void RynColor_release(RynColor) {}

}  // extern "C"
