// The module-details texts of the colour, transform and colour-list modules: valid JSON, keys in the fixed order.
#include <gtest/gtest.h>
#include <json-c/json.h>

#include <string>
#include <vector>

#include "RynColor.h"
#include "RynList_RynColor.h"
#include "RynTransform.h"
#include "RynTransform2d.h"

namespace {

using Texts = std::vector<std::string>;

// The result is empty when `array` is not a JSON array, including null from a missing key, so an
// absent list compares equal to an expected empty one.
Texts textsOf(json_object *array) {
    Texts texts;
    for (size_t i = 0; json_object_is_type(array, json_type_array) && i < json_object_array_length(array); ++i)
        texts.push_back(json_object_get_string(json_object_array_get_idx(array, i)));
    return texts;
}

// Each module's expected title, description, keywords and dependencies. A null description means
// the key must be absent, as for the colour-list module.
TEST(RynColorTransformDetails, KeysInOrderWithTheirValues) {
    const struct {
        const char *name, *text, *title, *description;
        Texts keywords, dependencies;
    } modules[] = {
        {"RynColor",
         RynColor__moduleDetails,
         "Color",
         "A color, with component values specifying red, green, blue, and alpha (opacity).",
         {"rgba"},
         {"RynList_RynColor", "RynReal", "RynText"}},
        {"RynTransform",
         RynTransform__moduleDetails,
         "3D Transform",
         "A 3D transformation (scale, rotation, translation).",
         {},
         {"RynInteger", "RynPoint3d", "RynPoint4d", "RynText", "RynTransform2d"}},
        {"RynTransform2d",
         RynTransform2d__moduleDetails,
         "2D Transform",
         "A 2D transformation (scale, rotation, translation).",
         {},
         {"RynPoint2d", "RynReal", "RynText"}},
        {"RynList_RynColor",
         RynList_RynColor__moduleDetails,
         "List of RynColor elements",
         nullptr,
         {},
         {"RynInteger", "RynColor"}},
    };
    for (const auto &m : modules) {
        SCOPED_TRACE(m.name);
        json_object *js = json_tokener_parse(m.text);
        // ASSERT stops the whole test here if a details text does not parse as a JSON object.
        ASSERT_TRUE(json_object_is_type(js, json_type_object));
        Texts keys;
        // The keys are collected in the order the parsed object yields them, so comparing the
        // lists checks their order as well as their presence.
        json_object_object_foreach(js, key, value) {
            (void)value;
            keys.push_back(key);
        }
        // The expected key order is title, description, keywords, version, dependencies, with
        // description left out when the module has none.
        const Texts expectedKeys = m.description ? Texts{"title", "description", "keywords", "version", "dependencies"}
                                                 : Texts{"title", "keywords", "version", "dependencies"};
        EXPECT_EQ(expectedKeys, keys);
        json_object *field = nullptr;
        json_object_object_get_ex(js, "title", &field);
        EXPECT_STREQ(m.title, json_object_get_string(field));
        if (m.description) {
            json_object_object_get_ex(js, "description", &field);
            EXPECT_STREQ(m.description, json_object_get_string(field));
        }
        json_object_object_get_ex(js, "keywords", &field);
        EXPECT_EQ(m.keywords, textsOf(field));
        json_object_object_get_ex(js, "version", &field);
        // Every module in the table must report version "1.0.0".
        EXPECT_STREQ("1.0.0", json_object_get_string(field));
        json_object_object_get_ex(js, "dependencies", &field);
        EXPECT_EQ(m.dependencies, textsOf(field));
        // Releases the parsed tree before the next module.
        json_object_put(js);
    }
}

}  // namespace
