/*
 * Instantiates the list family for RynColor, with equality and ordering.
 */
#include "RynList_RynColor.h"

#include "RynListTemplate.h"

RYN_LIST_DEFINE(RynColor, false)
RYN_LIST_DEFINE_COMPARISONS(RynColor, RynColor_areEqual, RynColor_isLessThan)
