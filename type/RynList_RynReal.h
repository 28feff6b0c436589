// RynList_RynReal: the list family (see RynList.h) over RynReal elements.
#pragma once

#include "RynList.h"
#include "RynReal.h"

#ifdef __cplusplus
extern "C" {
#endif

RYN_LIST_DECLARE(RynReal)
RYN_LIST_DECLARE_COMPARISONS(RynReal)

#ifdef __cplusplus
}
#endif
