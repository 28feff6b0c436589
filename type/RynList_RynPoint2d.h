// RynList_RynPoint2d: the list family (see RynList.h) over RynPoint2d elements.
#pragma once

#include "RynList.h"
#include "RynPoint2d.h"

#ifdef __cplusplus
extern "C" {
#endif

RYN_LIST_DECLARE(RynPoint2d)
RYN_LIST_DECLARE_COMPARISONS(RynPoint2d)

#ifdef __cplusplus
}
#endif
