// RynList_RynImageWrapMode: the list family (see RynList.h) over RynImageWrapMode elements. The element type has no
// order, so this list has no sort, duplicate removal or comparison.
#pragma once

#include "RynImageWrapMode.h"
#include "RynList.h"

#ifdef __cplusplus
extern "C" {
#endif

RYN_LIST_DECLARE(RynImageWrapMode)

#ifdef __cplusplus
}
#endif
