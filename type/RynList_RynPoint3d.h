// RynList_RynPoint3d: the list family (see RynList.h) over RynPoint3d elements.
#pragma once

#include "RynList.h"
#include "RynPoint3d.h"

#ifdef __cplusplus
extern "C" {
#endif

RYN_LIST_DECLARE(RynPoint3d)
RYN_LIST_DECLARE_COMPARISONS(RynPoint3d)

#ifdef __cplusplus
}
#endif
