/*
 * Instantiates the list family for RynReal, with equality and ordering.
 */
#include "RynList_RynReal.h"

#include "RynListTemplate.h"

RYN_LIST_DEFINE(RynReal, false)
RYN_LIST_DEFINE_COMPARISONS(RynReal, RynReal_areEqual, RynReal_isLessThan)
