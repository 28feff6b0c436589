/*
 * Instantiates the list family for RynInteger, with equality and ordering.
 */
#include "RynList_RynInteger.h"

#include "RynListTemplate.h"

RYN_LIST_DEFINE(RynInteger, false)
RYN_LIST_DEFINE_COMPARISONS(RynInteger, RynInteger_areEqual, RynInteger_isLessThan)
