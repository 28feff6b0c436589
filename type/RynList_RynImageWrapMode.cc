/*
 * Instantiates the list family for RynImageWrapMode, without any comparison functions.
 */
#include "RynList_RynImageWrapMode.h"

#include "RynListTemplate.h"

RYN_LIST_DEFINE(RynImageWrapMode, false)
