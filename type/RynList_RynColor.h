// RynList_RynColor: the list family (see RynList.h) over RynColor elements.
#pragma once

#include "RynColor.h"
#include "RynList.h"

#ifdef __cplusplus
extern "C" {
#endif

RYN_LIST_DECLARE(RynColor)
RYN_LIST_DECLARE_COMPARISONS(RynColor)

#ifdef __cplusplus
}
#endif
