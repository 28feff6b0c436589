// RynList_RynInteger: the list family (see RynList.h) over RynInteger elements.
#pragma once

#include "RynInteger.h"
#include "RynList.h"

#ifdef __cplusplus
extern "C" {
#endif

RYN_LIST_DECLARE(RynInteger)
RYN_LIST_DECLARE_COMPARISONS(RynInteger)

#ifdef __cplusplus
}
#endif
