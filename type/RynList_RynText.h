// RynList_RynText: the list family (see RynList.h) over RynText elements.
#pragma once

#include "RynList.h"
#include "RynText.h"

#ifdef __cplusplus
extern "C" {
#endif

RYN_LIST_DECLARE(RynText)
RYN_LIST_DECLARE_COMPARISONS(RynText)

#ifdef __cplusplus
}
#endif
