/*
 * Instantiates the list family for RynPoint4d, with equality and ordering.
 */
#include "RynList_RynPoint4d.h"

#include "RynListTemplate.h"

RYN_LIST_DEFINE(RynPoint4d, false)
RYN_LIST_DEFINE_COMPARISONS(RynPoint4d, RynPoint4d_areEqual, RynPoint4d_isLessThan)
