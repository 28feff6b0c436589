// RynList_RynTime: the list family (see RynList.h) over RynTime elements.
#pragma once

#include "RynList.h"
#include "RynTime.h"

#ifdef __cplusplus
extern "C" {
#endif

RYN_LIST_DECLARE(RynTime)
RYN_LIST_DECLARE_COMPARISONS(RynTime)

#ifdef __cplusplus
}
#endif
