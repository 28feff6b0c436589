/*
 * Instantiates the list family for RynImage with comparisons, and adds its interprocess form: a
 * JSON array of each element's own interprocess JSON.
 */
#include "RynList_RynImage.h"

#include "RynListTemplate.h"

RYN_LIST_DEFINE(RynImage, true)
RYN_LIST_DEFINE_COMPARISONS(RynImage, RynImage_areEqual, RynImage_isLessThan)

extern "C" {

json_object *RynList_RynImage_getInterprocessJson(RynList_RynImage list) {
    const uint64_t count = RynListGetCount_RynImage(list);
    // The capacity is only a size hint, clamped to fit an int.
    json_object *array = json_object_new_array_ext(static_cast<int>(std::min<uint64_t>(count, INT32_MAX)));
    // Positions run from 1 through count, so an empty list gives an empty array.
    for (uint64_t position = 1; position <= count; ++position)
        json_object_array_add(array, RynImage_getInterprocessJson(RynListGetValue_RynImage(list, position)));
    return array;
}

char *RynList_RynImage_getInterprocessString(RynList_RynImage list) {
    return ryn::typemodule::takeJsonString(RynList_RynImage_getInterprocessJson(list));
}

}  // extern "C"
