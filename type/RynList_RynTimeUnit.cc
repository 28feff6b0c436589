/*
 * Instantiates the list family for RynTimeUnit, with equality and ordering.
 */
#include "RynList_RynTimeUnit.h"

#include "RynListTemplate.h"

RYN_LIST_DEFINE(RynTimeUnit, false)
RYN_LIST_DEFINE_COMPARISONS(RynTimeUnit, RynTimeUnit_areEqual, RynTimeUnit_isLessThan)
