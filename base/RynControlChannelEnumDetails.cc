// Published-input details of enumerated types: the allowed values as menu items.
#include "RynControlChannel.h"

#include <dlfcn.h>
#include <json-c/json.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "RynHeap.h"
#include "RynLog.h"

namespace {

// The type functions are found by name, so their value type isn't known here. Every enumerated type's value is
// an integer of at most 8 bytes, which travels in one register both as a result and as an argument: handing the
// whole register from RynListGetValue_T to T_getJson and T_getSummary passes the value on unchanged.
typedef uint64_t EnumValue;
typedef void *(*GetAllowedValuesFunction)(void);
typedef json_object *(*GetJsonFunction)(EnumValue value);
typedef char *(*GetSummaryFunction)(EnumValue value);
typedef unsigned long (*ListGetCountFunction)(void *list);
typedef EnumValue (*ListGetValueFunction)(void *list, unsigned long index);

void *lookUp(const std::string &name) {
    return dlsym(RTLD_DEFAULT, name.c_str());
}

}  // namespace

char *RynControlChannel::mergeEnumDetails(const char *typeName, const char *details) {
    std::string type = typeName;
    auto getAllowedValues = reinterpret_cast<GetAllowedValuesFunction>(lookUp(type + "_getAllowedValues"));
    auto getJson = reinterpret_cast<GetJsonFunction>(lookUp(type + "_getJson"));
    auto getSummary = reinterpret_cast<GetSummaryFunction>(lookUp(type + "_getSummary"));
    auto listGetCount = reinterpret_cast<ListGetCountFunction>(lookUp("RynListGetCount_" + type));
    auto listGetValue = reinterpret_cast<ListGetValueFunction>(lookUp("RynListGetValue_" + type));
    if (!getAllowedValues || !getJson || !getSummary || !listGetCount || !listGetValue) return nullptr;

    json_object *detailsObject = json_tokener_parse(details);
    if (!detailsObject) return nullptr;
    if (!json_object_is_type(detailsObject, json_type_object)) {
        // Details are an object; anything else can't take menu items and stays as the composition gave it.
        json_object_put(detailsObject);
        return nullptr;
    }

    void *allowedValues = getAllowedValues();
    RynRetain(allowedValues);
    unsigned long count = listGetCount(allowedValues);

    json_object *menuItems = json_object_new_array();
    for (unsigned long i = 1; i <= count; ++i) {
        EnumValue value = listGetValue(allowedValues, i);
        json_object *valueJson = getJson(value);
        if (json_object_is_type(valueJson, json_type_string)) {
            char *summary = getSummary(value);
            json_object *menuItem = json_object_new_object();
            json_object_object_add(menuItem, "value", json_object_get(valueJson));
            json_object_object_add(menuItem, "name", json_object_new_string(summary ? summary : ""));
            json_object_array_add(menuItems, menuItem);
            free(summary);
        }
        json_object_put(valueJson);
    }
    RynRelease(allowedValues);

    if (json_object_array_length(menuItems) > 0)
        json_object_object_add(detailsObject, "menuItems", menuItems);
    else
        json_object_put(menuItems);

    char *merged = strdup(json_object_to_json_string(detailsObject));
    RynAssert(merged);
    json_object_put(detailsObject);
    return merged;
}
