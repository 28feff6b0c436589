#include "RynTypeModule.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "RynLog.h"

namespace ryn::typemodule {

char *format(const char *format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    int length = vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length < 0) length = 0;
    char *text = static_cast<char *>(malloc(static_cast<size_t>(length) + 1));
    RynAssert(text);
    if (length > 0)
        vsnprintf(text, static_cast<size_t>(length) + 1, format, args);
    else
        text[0] = '\0';
    va_end(args);
    return text;
}

char *takeJsonString(json_object *json) {
    char *text = strdup(json_object_to_json_string_ext(json, JSON_C_TO_STRING_PLAIN));
    json_object_put(json);
    RynAssert(text);
    return text;
}

float narrowToFloat(double value) {
    // Converting a double outside the float range is undefined in C++; IEEE arithmetic would round it to infinity.
    if (value > FLT_MAX) {
        // Values that round down to FLT_MAX stay finite, as the hardware conversion would leave them.
        return value < static_cast<double>(FLT_MAX) + std::ldexp(1.0, 103) ? FLT_MAX : INFINITY;
    }
    if (value < -FLT_MAX) return value > -static_cast<double>(FLT_MAX) - std::ldexp(1.0, 103) ? -FLT_MAX : -INFINITY;
    return static_cast<float>(value);
}

}  // namespace ryn::typemodule
