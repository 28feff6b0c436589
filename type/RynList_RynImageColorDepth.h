// RynList_RynImageColorDepth: the list family (see RynList.h) over RynImageColorDepth elements. The element type has no
// order, so this list has no sort, duplicate removal or comparison.
#pragma once

#include "RynImageColorDepth.h"
#include "RynList.h"

#ifdef __cplusplus
extern "C" {
#endif

RYN_LIST_DECLARE(RynImageColorDepth)

#ifdef __cplusplus
}
#endif
