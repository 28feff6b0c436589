// The module-details texts of the scalar, enumeration and list modules: valid JSON, keys in the fixed order.
#include <gtest/gtest.h>
#include <json-c/json.h>

#include <string>
#include <vector>

#include "RynBoolean.h"
#include "RynImageColorDepth.h"
#include "RynImageWrapMode.h"
#include "RynInteger.h"
#include "RynList_RynBoolean.h"
#include "RynList_RynImageColorDepth.h"
#include "RynList_RynImageWrapMode.h"
#include "RynList_RynInteger.h"
#include "RynList_RynPoint2d.h"
#include "RynList_RynPoint3d.h"
#include "RynList_RynPoint4d.h"
#include "RynList_RynReal.h"
#include "RynPoint2d.h"
#include "RynPoint3d.h"
#include "RynPoint4d.h"
#include "RynReal.h"

namespace {

using Texts = std::vector<std::string>;

// Parses each scalar, enumeration and list module's details text with json-c and compares its
// members with a table of expected values. Keys are collected with json_object_object_foreach,
// which walks them in the order they were added, so the key list checks their order as well as the
// set. A missing member reads as "(absent)" or as an empty list, so an absent key fails its
// comparison instead of crashing. A flag per module says whether a dependencies key should appear
// at all.
struct Details {
    std::string name;
    const char *text;
    std::string title, description;
    Texts keywords;
    // RynInteger's text has no dependencies key, so for it the empty dependencies mean absent
    // rather than an empty array.
    bool hasDependencies;
    Texts dependencies;
};

Texts textsOf(json_object *array) {
    Texts texts;
    // Anything other than an array, including a missing member, gives an empty list.
    if (!json_object_is_type(array, json_type_array)) return texts;
    for (size_t i = 0; i < json_object_array_length(array); ++i)
        texts.push_back(json_object_get_string(json_object_array_get_idx(array, i)));
    return texts;
}

json_object *at(json_object *object, const char *key) {
    json_object *value = nullptr;
    // value stays null when the key is missing.
    json_object_object_get_ex(object, key, &value);
    return value;
}
std::string stringAt(json_object *object, const char *key) {
    const char *text = json_object_get_string(at(object, key));
    // A missing member gives null text, which becomes "(absent)" so it can be compared and
    // printed.
    return text ? text : "(absent)";
}
Texts textsAt(json_object *object, const char *key) {
    return textsOf(at(object, key));
}

TEST(RynModuleDetails, KeysInOrderWithTheirValues) {
    const Details modules[] = {
        {"RynBoolean",
         RynBoolean__moduleDetails,
         "Boolean",
         "A boolean (true/false) value.",
         {"true", "false"},
         true,
         {"RynList_RynBoolean"}},
        {"RynInteger",
         RynInteger__moduleDetails,
         "Integer",
         "A signed 64-bit integer.",
         {"number", "signed"},
         false,
         {}},
        {"RynReal",
         RynReal__moduleDetails,
         "Real",
         "A floating-point number.",
         {"double", "float", "number"},
         true,
         {"RynList_RynReal", "RynInteger", "RynText"}},
        {"RynPoint2d",
         RynPoint2d__moduleDetails,
         "2D Point",
         "A floating-point 2-dimensional Cartesian spatial location.",
         {"coordinate"},
         true,
         {"RynReal", "RynText"}},
        {"RynPoint3d",
         RynPoint3d__moduleDetails,
         "3D Point",
         "A floating-point 3-dimensional Cartesian spatial location.",
         {"coordinate"},
         true,
         {"RynBoolean", "RynReal", "RynText"}},
        {"RynPoint4d",
         RynPoint4d__moduleDetails,
         "4D Point",
         "A floating-point 4-dimensional Cartesian spatial location.",
         {"coordinate"},
         true,
         {"RynReal", "RynText"}},
        {"RynImageColorDepth",
         RynImageColorDepth__moduleDetails,
         "Image Color Depth",
         "An image's color bit-depth",
         {},
         true,
         {"RynList_RynImageColorDepth", "RynText", "RynGlPool"}},
        {"RynImageWrapMode",
         RynImageWrapMode__moduleDetails,
         "Image Wrap Mode",
         "Controls what an image displays when the pixels requested are out of range.",
         {"overlap", "repeat", "clamp", "tile"},
         true,
         {"RynList_RynImageWrapMode"}},
    };
    for (const Details &m : modules) {
        json_object *json = json_tokener_parse(m.text);
        ASSERT_TRUE(json_object_is_type(json, json_type_object)) << m.name;
        Texts keys;
        json_object_object_foreach(json, key, value) {
            (void)value;
            keys.push_back(key);
        }
        EXPECT_EQ(stringAt(json, "title"), m.title) << m.name;
        EXPECT_EQ(stringAt(json, "description"), m.description) << m.name;
        EXPECT_EQ(textsAt(json, "keywords"), m.keywords) << m.name;
        // Every module listed here is at version 1.0.0.
        EXPECT_EQ(stringAt(json, "version"), "1.0.0") << m.name;
        EXPECT_EQ(textsAt(json, "dependencies"), m.dependencies) << m.name;
        // Keywords always appear, even as an empty list, as the image color depth module shows;
        // only dependencies can be left out.
        Texts expectedKeys = {"title", "description", "keywords", "version"};
        if (m.hasDependencies) expectedKeys.push_back("dependencies");
        EXPECT_EQ(keys, expectedKeys) << m.name;
        json_object_put(json);
    }
}

TEST(RynModuleDetails, ListModulesNameTheirElementType) {
    struct ListDetails {
        std::string element;
        const char *text;
    } lists[] = {
        {"RynBoolean", RynList_RynBoolean__moduleDetails},
        {"RynInteger", RynList_RynInteger__moduleDetails},
        {"RynReal", RynList_RynReal__moduleDetails},
        {"RynPoint2d", RynList_RynPoint2d__moduleDetails},
        {"RynPoint3d", RynList_RynPoint3d__moduleDetails},
        {"RynPoint4d", RynList_RynPoint4d__moduleDetails},
        {"RynImageColorDepth", RynList_RynImageColorDepth__moduleDetails},
        {"RynImageWrapMode", RynList_RynImageWrapMode__moduleDetails},
    };
    for (const ListDetails &l : lists) {
        json_object *json = json_tokener_parse(l.text);
        ASSERT_TRUE(json_object_is_type(json, json_type_object)) << l.element;
        Texts keys;
        json_object_object_foreach(json, key, value) {
            (void)value;
            keys.push_back(key);
        }
        // For RynReal, for example, the expected title is "List of RynReal elements".
        EXPECT_EQ(stringAt(json, "title"), "List of " + l.element + " elements");
        EXPECT_EQ(textsAt(json, "keywords"), Texts{});
        EXPECT_EQ(stringAt(json, "version"), "1.0.0");
        EXPECT_EQ(textsAt(json, "dependencies"), (Texts{"RynInteger", l.element}));
        // List modules have no description key and an empty keywords list, and they depend on
        // RynInteger and then on their element type.
        EXPECT_EQ(keys, (Texts{"title", "keywords", "version", "dependencies"})) << l.element;
        json_object_put(json);
    }
}

}  // namespace
