/*
 * Converts the image wrap mode between its enum value, its JSON name and its display title through
 * one four-row table. Parsing matches a JSON string exactly against the names. Printing and
 * summaries look the value up and fall back to an empty string for values outside the table. The
 * string forms pass through the JSON forms via the shared type-module helpers.
 */
#include "RynImageWrapMode.h"

#include <cstring>

#include "RynList_RynImageWrapMode.h"
#include "RynTypeModule.h"

static_assert(sizeof(RynImageWrapMode) == 4, "a 32-bit enumeration");

const char *const RynImageWrapMode__moduleDetails =
    "{ \"title\" : \"Image Wrap Mode\", "
    "\"description\" : \"Controls what an image displays when the pixels requested are out of range.\", "
    "\"keywords\" : [ \"overlap\", \"repeat\", \"clamp\", \"tile\" ], \"version\" : \"1.0.0\", "
    "\"dependencies\" : [ \"RynList_RynImageWrapMode\" ] }";

namespace {

// Each row ties a value to its JSON name and its title, so adding a mode means adding a row here.
struct Entry {
    RynImageWrapMode value;
    const char *json;
    const char *title;
};

const Entry entries[] = {
    {RynImageWrapMode_None, "none", "None"},
    {RynImageWrapMode_ClampEdge, "clamp", "Clamp Edge"},
    {RynImageWrapMode_Repeat, "repeat", "Repeat"},
    {RynImageWrapMode_MirroredRepeat, "mirror", "Mirror Repeat"},
};

const Entry *find(RynImageWrapMode value) {
    for (const Entry &entry : entries)
        if (entry.value == value) return &entry;
    return nullptr;
}

}  // namespace

// Both "none" and any unmatched or non-string input give RynImageWrapMode_None, so the result
// can't tell them apart.
RynImageWrapMode RynImageWrapMode_makeFromJson(json_object *json) {
    if (!json_object_is_type(json, json_type_string)) return RynImageWrapMode_None;
    const char *text = json_object_get_string(json);
    for (const Entry &entry : entries)
        if (strcmp(text, entry.json) == 0) return entry.value;
    return RynImageWrapMode_None;
}

json_object *RynImageWrapMode_getJson(RynImageWrapMode value) {
    const Entry *entry = find(value);
    return json_object_new_string(entry ? entry->json : "");
}

// The list follows the table's row order, which is value order.
RynList_RynImageWrapMode RynImageWrapMode_getAllowedValues(void) {
    RynList_RynImageWrapMode values = RynListCreate_RynImageWrapMode();
    for (const Entry &entry : entries)
        RynListAppendValue_RynImageWrapMode(values, entry.value);
    return values;
}

char *RynImageWrapMode_getSummary(RynImageWrapMode value) {
    const Entry *entry = find(value);
    return strdup(entry ? entry->title : "");
}

RynImageWrapMode RynImageWrapMode_makeFromString(const char *text) {
    return ryn::typemodule::makeFromString(text, RynImageWrapMode_makeFromJson);
}

char *RynImageWrapMode_getString(RynImageWrapMode value) {
    return ryn::typemodule::takeJsonString(RynImageWrapMode_getJson(value));
}

void RynImageWrapMode_retain(RynImageWrapMode) {}

void RynImageWrapMode_release(RynImageWrapMode) {}
