// Private to type/: helpers shared by the type modules, so that every type turns text into values and values into
// text the same way.
#pragma once

#include <json-c/json.h>

#include <cstdarg>

namespace ryn::typemodule {

/// printf into a new text of exact size; the caller frees it with `free`. Never null.
char *format(const char *format, ...) __attribute__((format(printf, 1, 2)));

/// The plain (flags 0) JSON text of `json` as a new text the caller frees. Takes over `json` and releases it.
char *takeJsonString(json_object *json);

/// Parses `text` as JSON (null or non-JSON text parse to null) and hands the result to `makeFromJson`; the parsed
/// value is released afterwards. The result is whatever `makeFromJson` returns.
template <typename T>
T makeFromString(const char *text, T (*makeFromJson)(json_object *)) {
    json_object *json = text ? json_tokener_parse(text) : nullptr;
    T value = makeFromJson(json);
    json_object_put(json);
    return value;
}

/// Double to float without undefined behaviour: values beyond the float range become the infinity of their sign.
float narrowToFloat(double value);

}  // namespace ryn::typemodule
