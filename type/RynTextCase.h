/**
 * RynTextCase: the four case-changing styles of RynText_changeCase. A plain enumeration; retain and
 * release do nothing.
 */
#pragma once

#include <json-c/json.h>

#include "RynList.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
    RynTextCase_LowercaseAll = 0,
    RynTextCase_UppercaseAll = 1,
    RynTextCase_UppercaseFirstLetterWord = 2,
    RynTextCase_UppercaseFirstLetterSentence = 3,
    // Keep the type 4 bytes wide and every int a valid value of it: values arrive from outside unchecked.
    RynTextCase__lowest = -0x7fffffff - 1,
    RynTextCase__highest = 0x7fffffff,
} RynTextCase;

RYN_LIST_HANDLE(RynTextCase)

extern const char *const RynTextCase__moduleDetails;

/// "lower", "upper" and "word" name 0 to 2; any other value, JSON string or not, gives 3.
RynTextCase RynTextCase_makeFromJson(struct json_object *js);
/// Returns a new JSON string that the caller puts.
struct json_object *RynTextCase_getJson(RynTextCase value);
/// Returns a new block that the caller frees.
char *RynTextCase_getSummary(RynTextCase value);
/// Returns a new list of the four cases in order (count 0: the caller retains it).
RynList_RynTextCase RynTextCase_getAllowedValues(void);
RynTextCase RynTextCase_makeFromString(const char *str);
/// Returns a new block that the caller frees.
char *RynTextCase_getString(RynTextCase value);
void RynTextCase_retain(RynTextCase value);
void RynTextCase_release(RynTextCase value);

#ifdef __cplusplus
}
#endif
