// RynList_RynBoolean: the list family (see RynList.h) over RynBoolean elements.
#pragma once

#include "RynBoolean.h"
#include "RynList.h"

#ifdef __cplusplus
extern "C" {
#endif

RYN_LIST_DECLARE(RynBoolean)
RYN_LIST_DECLARE_COMPARISONS(RynBoolean)

#ifdef __cplusplus
}
#endif
