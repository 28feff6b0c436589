/*
 * Implements the double value type. JSON output writes NaN and infinities as strings, because JSON
 * numbers can't hold them, and the reader takes them back through atof. Equality uses an absolute
 * tolerance with separate rules for NaN and infinities. RynReal_min and RynReal_max share one
 * search template that skips NaN and reports a 1-based index. The random functions scale an
 * integer draw from RynInteger into the requested range.
 */
#include "RynReal.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>

#include "RynInteger.h"
#include "RynList_RynReal.h"
#include "RynTypeModule.h"

const char *const RynReal__moduleDetails =
    "{ \"title\" : \"Real\", \"description\" : \"A floating-point number.\", "
    "\"keywords\" : [ \"double\", \"float\", \"number\" ], \"version\" : \"1.0.0\", "
    "\"dependencies\" : [ \"RynList_RynReal\", \"RynInteger\", \"RynText\" ] }";

RynReal RynReal_makeFromJson(json_object *json) {
    // Null input reads as 0, the type's default.
    if (!json) return 0;
    if (json_object_is_type(json, json_type_int) || json_object_is_type(json, json_type_double))
        return json_object_get_double(json);
    // Strings and any other JSON value are read from their text: "12.5" gives 12.5, and text that
    // atof can't read gives 0.
    const char *text = json_object_get_string(json);
    return text ? atof(text) : 0;
}

json_object *RynReal_getJson(RynReal value) {
    // NaN is tested first because it is neither less than nor greater than 0; infinities are then
    // signed by comparing with 0.
    if (std::isnan(value)) return json_object_new_string("nan");
    if (std::isinf(value)) return json_object_new_string(value < 0 ? "-inf" : "inf");
    return json_object_new_double(value);
}

char *RynReal_getSummary(RynReal value) {
    // %.11g keeps 11 significant digits, so 1.0/3 shows as 0.33333333333.
    return ryn::typemodule::format("%.11g", value);
}

RynReal RynReal_makeFromString(const char *text) {
    return ryn::typemodule::makeFromString(text, RynReal_makeFromJson);
}

char *RynReal_getString(RynReal value) {
    return ryn::typemodule::takeJsonString(RynReal_getJson(value));
}

void RynReal_retain(RynReal) {}

void RynReal_release(RynReal) {}

bool RynReal_areEqual(RynReal a, RynReal b) {
    // NaN is ruled out first, so the tolerance test never sees it.
    if (std::isnan(a) || std::isnan(b)) return false;
    // Infinities need exact equality: inf − inf is NaN, which would fail the tolerance test even
    // for two equal infinities.
    if (std::isinf(a) || std::isinf(b)) return a == b;
    // The tolerance is absolute: 1.0 and 1.000005 are equal, but 1.0 and 1.00002 are not, whatever
    // the magnitude.
    return std::fabs(a - b) <= 0.00001;
}

bool RynReal_isLessThan(RynReal a, RynReal b) {
    return a < b;
}

namespace {

// The first number (not NaN) starts as the best, so that infinities and the largest doubles are found at their
// position. With no number at all, the result is the starting limit and index 0.
template <typename Better>
RynReal extreme(const RynReal *values, uint64_t count, uint64_t *outIndex, RynReal limit, Better better) {
    RynReal best = limit;
    // Index 0 means "nothing taken yet", so the first number that isn't NaN replaces `limit`
    // whatever its value.
    uint64_t index = 0;
    for (uint64_t i = 0; i < count; ++i)
        if (!std::isnan(values[i]) && (index == 0 || better(values[i], best))) {
            best = values[i];
            index = i + 1;
        }
    if (outIndex) *outIndex = index;
    // With count 0 the result is 0. With every value NaN it is `limit`, and the index stays 0
    // either way.
    return count ? best : 0;
}

}  // namespace

RynReal RynReal_min(RynReal *values, uint64_t count, uint64_t *outIndex) {
    // DBL_MAX is only the result for an all-NaN input; the first number replaces it
    // unconditionally.
    return extreme(values, count, outIndex, DBL_MAX, [](RynReal a, RynReal b) { return a < b; });
}

RynReal RynReal_max(RynReal *values, uint64_t count, uint64_t *outIndex) {
    return extreme(values, count, outIndex, -DBL_MAX, [](RynReal a, RynReal b) { return a > b; });
}

RynReal RynReal_average(RynList_RynReal values) {
    uint64_t count = RynListGetCount_RynReal(values);
    if (count == 0) return 0;
    RynReal sum = 0;
    // List positions run from 1 to count, which is why the loop starts at 1.
    for (uint64_t i = 1; i <= count; ++i)
        sum += RynListGetValue_RynReal(values, i);
    return sum / static_cast<RynReal>(count);
}

RynReal RynReal_wrap(RynReal value, RynReal minimum, RynReal maximum) {
    // The excess above `maximum` is folded back from `minimum`: with 0 and 10, the value 12 gives
    // 2 and the value 20 gives 0.
    if (value > maximum) return std::fmod(value - maximum, maximum - minimum) + minimum;
    // The shortfall below `minimum` is folded back from `maximum`: with 0 and 10, the value −3
    // gives 7. Values on a bound are returned unchanged.
    if (value < minimum) return maximum - std::fmod(minimum - value, maximum - minimum);
    return value;
}

RynReal RynReal_random(RynReal minimum, RynReal maximum) {
    // The integer draw is divided by the same upper bound, so 0 maps to `minimum` and 2147483647
    // to `maximum`. Swapped bounds still work because the range is then negative.
    return static_cast<RynReal>(RynInteger_random(0, 2147483647)) / 2147483647.0 * (maximum - minimum) + minimum;
}

RynReal RynReal_randomWithState(unsigned short state[3], RynReal minimum, RynReal maximum) {
    // Same scaling as RynReal_random, but the integer comes from the caller's state, which the
    // draw advances.
    return static_cast<RynReal>(RynInteger_randomWithState(state, 0, 2147483647)) / 2147483647.0 * (maximum - minimum) +
           minimum;
}
