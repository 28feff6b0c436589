// RynList_RynTextCase: the list family (see RynList.h) over RynTextCase elements.
#pragma once

#include "RynList.h"
#include "RynTextCase.h"

#ifdef __cplusplus
extern "C" {
#endif

RYN_LIST_DECLARE(RynTextCase)

#ifdef __cplusplus
}
#endif
