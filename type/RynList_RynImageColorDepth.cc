/*
 * Instantiates the list family for RynImageColorDepth, without any comparison functions.
 */
#include "RynList_RynImageColorDepth.h"

#include "RynListTemplate.h"

RYN_LIST_DEFINE(RynImageColorDepth, false)
