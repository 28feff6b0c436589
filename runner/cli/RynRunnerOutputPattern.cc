#include "RynRunnerOutputPattern.h"

#include <cstdio>

namespace ryn::cli {

namespace {

/// Widths beyond this aren't names anyone wants.
const int maximumWidth = 20;

}  // namespace

bool OutputPattern::parse(const std::string &pattern, std::string &error) {
    *this = OutputPattern();
    if (pattern.empty()) {
        error = "the output pattern is empty";
        return false;
    }
    std::string *text = &prefix;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') {
            text->push_back(pattern[i]);
            continue;
        }
        size_t directive = i++;
        if (i < pattern.size() && pattern[i] == '%') {
            text->push_back('%');
            continue;
        }
        bool zero = i < pattern.size() && pattern[i] == '0';
        if (zero) ++i;
        int digits = 0, fieldWidth = 0;
        for (; i < pattern.size() && pattern[i] >= '0' && pattern[i] <= '9' && digits < 3; ++i, ++digits)
            fieldWidth = fieldWidth * 10 + (pattern[i] - '0');
        if (i >= pattern.size() || pattern[i] != 'd' || fieldWidth > maximumWidth) {
            size_t end = i < pattern.size() ? i + 1 : pattern.size();
            error = "the output pattern '" + pattern + "' has '" + pattern.substr(directive, end - directive) +
                    "': it may hold one frame number (%d, or %04d for four digits with leading zeros, widths up to " +
                    std::to_string(maximumWidth) + ") and %% for a percent sign, nothing else";
            return false;
        }
        if (numbered) {
            error = "the output pattern '" + pattern + "' has more than one frame number";
            return false;
        }
        numbered = true;
        zeroPadded = zero;
        width = fieldWidth;
        text = &suffix;
    }
    if (!numbered) suffix.swap(prefix);
    return true;
}

std::string OutputPattern::fileName(long number) const {
    if (!numbered) return suffix;
    char digits[64];
    // The format is ours; the user's width only becomes an argument.
    snprintf(digits, sizeof digits, zeroPadded ? "%0*ld" : "%*ld", width, number);
    return prefix + digits + suffix;
}

}  // namespace ryn::cli
