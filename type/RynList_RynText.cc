/*
 * Instantiates the list family for RynText, with equality and ordering.
 */
#include "RynList_RynText.h"

#include "RynListTemplate.h"

RYN_LIST_DEFINE(RynText, true)
RYN_LIST_DEFINE_COMPARISONS(RynText, RynText_areEqual, RynText_isLessThan)
