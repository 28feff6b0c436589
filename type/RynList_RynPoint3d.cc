/*
 * Instantiates the list family for RynPoint3d, with equality and ordering.
 */
#include "RynList_RynPoint3d.h"

#include "RynListTemplate.h"

RYN_LIST_DEFINE(RynPoint3d, false)
RYN_LIST_DEFINE_COMPARISONS(RynPoint3d, RynPoint3d_areEqual, RynPoint3d_isLessThan)
