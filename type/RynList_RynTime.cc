/*
 * Instantiates the list family for RynTime, with equality and ordering.
 */
#include "RynList_RynTime.h"

#include "RynListTemplate.h"

RYN_LIST_DEFINE(RynTime, false)
RYN_LIST_DEFINE_COMPARISONS(RynTime, RynTime_areEqual, RynTime_isLessThan)
