// The module-details texts of the node classes: valid JSON, keys in the fixed order, with their values.
#include <gtest/gtest.h>
#include <json-c/json.h>

#include <string>
#include <vector>

#include "ryn.event.allowChanges2.RynInteger.h"
#include "ryn.event.spinOffEvent2.h"
#include "ryn.image.make.shadertoy.h"
#include "ryn.time.changeSpeed.h"

namespace {

using Texts = std::vector<std::string>;

// One node class's expected module details. `text` is the class's generated JSON, and each other
// field is checked against what parsing it yields. An empty `exampleCompositions` expects an empty
// array, but an empty `compatibleTypes` skips the whole "genericTypes" check.
struct Details {
    std::string name;
    const char *text;
    Texts keys;  ///< top-level keys in order
    std::string title;
    Texts keywords;
    std::string version;
    Texts exampleCompositions;
    bool isDeprecated;
    Texts compatibleTypes;  ///< under "genericTypes" / "RynInteger", where the class is specialised
};

// Returns null when the key is absent, because json_object_object_get_ex leaves `value` untouched
// on a miss. The optional-key test on "dependencies" relies on that null.
json_object *at(json_object *object, const char *key) {
    json_object *value = nullptr;
    json_object_object_get_ex(object, key, &value);
    return value;
}

// Collects an array's elements as strings. A value that is not an array is recorded with EXPECT
// rather than ASSERT, so the remaining checks for the class still run.
Texts textsOf(json_object *array) {
    Texts texts;
    EXPECT_TRUE(json_object_is_type(array, json_type_array));
    for (size_t i = 0; i < json_object_array_length(array); ++i)
        texts.push_back(json_object_get_string(json_object_array_get_idx(array, i)));
    return texts;
}

// Lists the keys in the order json-c keeps them, which is the order they appear in the text.
// Comparing this list with `Details::keys` therefore checks key order as well as presence.
Texts keysOf(json_object *object) {
    Texts keys;
    json_object_object_foreach(object, key, value) {
        (void)value;
        keys.push_back(key);
    }
    return keys;
}

// The types expected under "genericTypes" / "RynInteger" / "compatibleTypes" for Allow Changes, in
// the order the JSON must list them.
const Texts allowChangesTypes = {
    "RynBoolean",
    "RynColor",
    "RynImage",
    "RynInteger",
    "RynPoint2d",
    "RynPoint3d",
    "RynPoint4d",
    "RynReal",
    "RynScreen",
    "RynText",
    "RynArtNetInputDevice",
    "RynArtNetOutputDevice",
    "RynAudioInputDevice",
    "RynAudioOutputDevice",
    "RynAudioFrame",
    "RynData",
    "RynCoordinateUnit",
    "RynDistribution3d",
    "RynDragEvent",
    "RynGridType",
    "RynHidControl",
    "RynHidDevice",
    "RynImageFormat",
    "RynFont",
    "RynMidiController",
    "RynMidiInputDevice",
    "RynMidiNote",
    "RynMidiOutputDevice",
    "RynMidiPitchBend",
    "RynMultisample",
    "RynBaudRate",
    "RynParity",
    "RynOscInputDevice",
    "RynOscOutputDevice",
    "RynRange",
    "RynRectangle",
    "RynRelativeTime",
    "RynRoundingMethod",
    "RynSerialDevice",
    "RynVertexAttribute",
    "RynSyphonServerDescription",
    "RynTempoRange",
    "RynNumberFormat",
    "RynIconPosition",
    "RynMovieFormat",
    "RynVideoFrame",
    "RynVideoInputDevice",
    "RynTime",
    "RynTimeUnit",
    "RynTimeFormat",
    "RynWeekday",
    "RynHorizontalAlignment",
    "RynVerticalAlignment",
    "RynAnchor",
};

TEST(NodeModuleDetailsTest, KeysInOrderWithTheirValues) {
    // Guards the list itself: a dropped or doubled line changes its size from 54 and fails here,
    // before any JSON is compared.
    ASSERT_EQ(allowChangesTypes.size(), 54u);
    // Initialisers follow the field order of `Details`. Only Allow Changes expects "genericTypes",
    // and only Make Image with Shadertoy expects "dependencies" and a deprecation flag.
    const Details classes[] = {
        {"Allow Changes",
         ryn_event_allowChanges2_RynInteger__moduleDetails,
         {"title", "keywords", "version", "node", "genericTypes"},
         "Allow Changes",
         {"pulse", "watcher", "filter", "hold", "block", "prevent", "unchanged", "same", "duplicate", "pass"},
         "2.0.0",
         {},
         false,
         allowChangesTypes},
        {"Spin Off Event",
         ryn_event_spinOffEvent2__moduleDetails,
         {"title", "keywords", "version", "node"},
         "Spin Off Event",
         {"scatter", "fork", "spawn", "thread", "multithread", "multicore", "parallel", "concurrent", "asynchronous",
          "background"},
         "1.0.0",
         {"LoadImageAsynchronously.ryn"},
         false,
         {}},
        {"Change Speed",
         ryn_time_changeSpeed__moduleDetails,
         {"title", "keywords", "version", "node"},
         "Change Speed",
         {"retime", "faster", "fast forward", "slower", "slow motion", "reverse", "backwards", "rewind", "multiply",
          "adjust", "accelerate", "decelerate", "speed up", "slow down"},
         "1.0.0",
         {"ChangeSpeedWithMouse.ryn"},
         false,
         {}},
        {"Make Image with Shadertoy",
         ryn_image_make_shadertoy__moduleDetails,
         {"title", "keywords", "version", "dependencies", "node"},
         "Make Image with Shadertoy",
         {"opengl", "glsl", "scenegraph", "graphics", "lighting", "lit", "lighted", "Blinn", "Phong", "Lambert", "tone",
          "chroma"},
         "2.1.0",
         {"AnimateConcentricCircles.ryn"},
         true,
         {}},
    };
    for (const Details &d : classes) {
        SCOPED_TRACE(d.name);
        // json_tokener_parse yields null for malformed text, so the type check fails and prints
        // the text. ASSERT stops the test at the first malformed class.
        json_object *details = json_tokener_parse(d.text);
        ASSERT_TRUE(json_object_is_type(details, json_type_object)) << d.text;
        EXPECT_EQ(keysOf(details), d.keys);
        EXPECT_STREQ(json_object_get_string(at(details, "title")), d.title.c_str());
        EXPECT_EQ(textsOf(at(details, "keywords")), d.keywords);
        EXPECT_STREQ(json_object_get_string(at(details, "version")), d.version.c_str());
        // "dependencies" is optional, but where present it must be an empty array.
        if (at(details, "dependencies")) {
            EXPECT_EQ(textsOf(at(details, "dependencies")), Texts{});
        }

        json_object *node = at(details, "node");
        // "node" holds "exampleCompositions" first, and "isDeprecated" after it only when the
        // class is deprecated.
        EXPECT_EQ(keysOf(node),
                  d.isDeprecated ? Texts({"exampleCompositions", "isDeprecated"}) : Texts({"exampleCompositions"}));
        EXPECT_EQ(textsOf(at(node, "exampleCompositions")), d.exampleCompositions);
        if (d.isDeprecated) {
            EXPECT_TRUE(json_object_get_boolean(at(node, "isDeprecated")));
        }

        if (!d.compatibleTypes.empty()) {
            json_object *genericTypes = at(details, "genericTypes");
            EXPECT_EQ(keysOf(genericTypes), Texts{"RynInteger"});
            json_object *integer = at(genericTypes, "RynInteger");
            EXPECT_EQ(keysOf(integer), Texts{"compatibleTypes"});
            EXPECT_EQ(textsOf(at(integer, "compatibleTypes")), d.compatibleTypes);
        }
        // Releases the parsed tree, which owns every object reached through `at`, so those objects
        // are not put separately.
        json_object_put(details);
    }
}

}  // namespace
