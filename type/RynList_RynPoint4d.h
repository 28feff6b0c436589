// RynList_RynPoint4d: the list family (see RynList.h) over RynPoint4d elements.
#pragma once

#include "RynList.h"
#include "RynPoint4d.h"

#ifdef __cplusplus
extern "C" {
#endif

RYN_LIST_DECLARE(RynPoint4d)
RYN_LIST_DECLARE_COMPARISONS(RynPoint4d)

#ifdef __cplusplus
}
#endif
