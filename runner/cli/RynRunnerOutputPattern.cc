/*
 * Turns an output pattern such as "out/f%04d.png" into the text before the frame number, the
 * number's width and zero padding, and the text after it, then builds file names from frame
 * numbers and reads frame numbers back from names. A pattern without a number keeps all its text
 * in `suffix`, so fileName(), numberOf() and folder() all treat it as one fixed name.
 */
#include "RynRunnerOutputPattern.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "RynLog.h"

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
        // The whole directive, flags, width and length modifiers up to its conversion letter, for the error.
        size_t letter = i;
        // The NUL check is needed because strchr also finds the terminator, which would count a
        // NUL byte as a flag.
        while (letter < pattern.size() && pattern[letter] != '\0' &&
               strchr("0123456789-+ #.'*hlLqjzt", pattern[letter]))
            ++letter;
        size_t end = letter < pattern.size() ? letter + 1 : pattern.size();
        std::string quoted = pattern.substr(directive, end - directive);
        bool zero = i < letter && pattern[i] == '0';
        if (zero) ++i;
        int fieldWidth = 0;
        // At most two characters may come between an optional leading zero and the 'd': "%04d"
        // gives zero padding and width 4, while "%-5d" and "%123d" are refused.
        bool digitsOnly = letter - i <= 2;
        for (; digitsOnly && i < letter; ++i) {
            digitsOnly = pattern[i] >= '0' && pattern[i] <= '9';
            fieldWidth = fieldWidth * 10 + (pattern[i] - '0');
        }
        if (letter >= pattern.size() || pattern[letter] != 'd' || !digitsOnly || fieldWidth > maximumWidth) {
            error = "the output pattern '" + pattern + "' has '" + quoted +
                    "': it may hold one frame number (%d, or %04d for four digits with leading zeros, widths up to " +
                    std::to_string(maximumWidth) + ") and %% for a percent sign, nothing else";
            return false;
        }
        i = letter;
        if (numbered) {
            error = "the output pattern '" + pattern + "' has more than one frame number";
            return false;
        }
        numbered = true;
        zeroPadded = zero;
        width = fieldWidth;
        text = &suffix;
    }
    // With no number, the text gathered in `prefix` becomes the fixed name.
    if (!numbered) suffix.swap(prefix);
    return true;
}

std::string OutputPattern::fileName(long number) const {
    if (!numbered) return suffix;
    RynAssert(width >= 0 && width <= maximumWidth);
    char digits[64];
    // The format is ours; the user's width only becomes an argument.
    snprintf(digits, sizeof digits, zeroPadded ? "%0*ld" : "%*ld", width, number);
    return prefix + digits + suffix;
}

long OutputPattern::numberOf(const std::string &name) const {
    // A fixed name stands for frame 1.
    if (!numbered) return name == suffix ? 1 : -1;
    // The name must be longer than prefix and suffix together, so at least one character is left
    // for the number.
    if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return -1;
    const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    // Longer numbers than 18 digits are no frames of ours (and would overflow).
    size_t first = digits.find_first_not_of(' ');
    if (first == std::string::npos || digits.size() - first > 18) return -1;
    long number = 0;
    for (size_t i = first; i < digits.size(); ++i) {
        if (digits[i] < '0' || digits[i] > '9') return -1;
        number = number * 10 + (digits[i] - '0');
    }
    // Only names fileName() would make are accepted: with "f%04d", "f12" reads 12 but rebuilds as
    // "f0012", so it gives -1.
    return fileName(number) == name ? number : -1;
}

std::string OutputPattern::folder() const {
    // The folder comes only from the text before the number.
    const std::string &start = numbered ? prefix : suffix;
    size_t slash = start.rfind('/');
    return slash == std::string::npos ? "" : start.substr(0, slash + 1);
}

}  // namespace ryn::cli
