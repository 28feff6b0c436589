/*
 * Instantiates the list family for RynTextCase, without any comparison functions.
 */
#include "RynList_RynTextCase.h"

#include "RynListTemplate.h"

RYN_LIST_DEFINE(RynTextCase, false)
