// RynList_RynImage: the list family (see RynList.h) over RynImage elements, with the interprocess forms.
#pragma once

#include "RynImage.h"
#include "RynList.h"

#ifdef __cplusplus
extern "C" {
#endif

RYN_LIST_DECLARE(RynImage)
RYN_LIST_DECLARE_COMPARISONS(RynImage)

/// Returns a new JSON array the caller releases: RynImage_getInterprocessJson of each element (null where it fails).
json_object *RynList_RynImage_getInterprocessJson(RynList_RynImage list);
/// Returns the plain text of RynList_RynImage_getInterprocessJson as a new text the caller frees.
char *RynList_RynImage_getInterprocessString(RynList_RynImage list);

#ifdef __cplusplus
}
#endif
