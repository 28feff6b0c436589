/*
 * Instantiates the list family for RynPoint2d, with equality and ordering.
 */
#include "RynList_RynPoint2d.h"

#include "RynListTemplate.h"

RYN_LIST_DEFINE(RynPoint2d, false)
RYN_LIST_DEFINE_COMPARISONS(RynPoint2d, RynPoint2d_areEqual, RynPoint2d_isLessThan)
