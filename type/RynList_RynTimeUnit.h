// RynList_RynTimeUnit: the list family (see RynList.h) over RynTimeUnit elements.
#pragma once

#include "RynList.h"
#include "RynTimeUnit.h"

#ifdef __cplusplus
extern "C" {
#endif

RYN_LIST_DECLARE(RynTimeUnit)
RYN_LIST_DECLARE_COMPARISONS(RynTimeUnit)

#ifdef __cplusplus
}
#endif
