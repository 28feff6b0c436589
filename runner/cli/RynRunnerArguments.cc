/*
 * Steps through the command line with a cursor that starts before the first argument, so next()
 * must be called before current(), is(), name() or value(), and value() may move the cursor a
 * second time to take the following argument. The free parsers below check a whole option value
 * and, on failure, fill `error` with a message that quotes the text as given.
 */
#include "RynRunnerArguments.h"

#include <errno.h>
#include <stdlib.h>

#include <cctype>
#include <cmath>
#include <cstring>

namespace ryn::cli {

namespace {

/// The option's name without its inline value ("--out" of "--out=x").
std::string nameOf(const std::string &argument) {
    // Only a "--" option loses its inline value: "--out=x.png" gives "--out", while "-o=x" is
    // returned whole.
    size_t equals = argument.find('=');
    return argument.rfind("--", 0) == 0 && equals != std::string::npos ? argument.substr(0, equals) : argument;
}

bool isDigits(const std::string &text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

bool Arguments::next() {
    // position starts at size_t(-1), so the first increment wraps it to 0.
    ++position;
    return position < arguments.size();
}

bool Arguments::is(const char *longName, char shortName) const {
    const std::string &argument = current();
    // Comparing nameOf lets "--out=x" match "--out"; the short form must be exactly two
    // characters, so "-ox" is not "-o".
    if (nameOf(argument) == longName) return true;
    return shortName && argument.size() == 2 && argument[0] == '-' && argument[1] == shortName;
}

std::string Arguments::name() const {
    return nameOf(current());
}

bool Arguments::isOption() const {
    const std::string &argument = current();
    // A lone "-" has size 1 and is therefore not an option.
    return argument.size() > 1 && argument[0] == '-';
}

bool Arguments::hasInlineValue() const {
    const std::string &argument = current();
    return argument.rfind("--", 0) == 0 && argument.find('=') != std::string::npos;
}

bool Arguments::value(std::string &result) {
    const std::string &argument = current();
    if (hasInlineValue()) {
        // Everything after the first '=' is the value: "--define=a=b" gives "a=b", and "--out="
        // succeeds with an empty value.
        result = argument.substr(argument.find('=') + 1);
        return true;
    }
    if (position + 1 >= arguments.size()) {
        error = "option " + argument + " needs a value";
        return false;
    }
    // The next argument is taken even when it begins with '-'.
    result = arguments[++position];
    return true;
}

bool parseSize(const std::string &text, int &width, int &height, std::string &error) {
    size_t times = text.find('x');
    std::string wide = times == std::string::npos ? "" : text.substr(0, times);
    std::string high = times == std::string::npos ? "" : text.substr(times + 1);
    long w = 0, h = 0;
    // Without an 'x', or with anything but digits on either side ("640x480x2"), w and h stay 0 and
    // fail the range check below; "640x480" gives 640 and 480.
    if (isDigits(wide) && isDigits(high) && wide.size() <= 6 && high.size() <= 6) {
        w = strtol(wide.c_str(), nullptr, 10);
        h = strtol(high.c_str(), nullptr, 10);
    }
    if (w < 1 || h < 1 || w > maximumDimension || h > maximumDimension) {
        error = "invalid size '" + text + "': give WIDTHxHEIGHT in pixels, each from 1 to " +
                std::to_string(maximumDimension) + " (like 640x480)";
        return false;
    }
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

bool parseReal(const std::string &text, double &value, std::string &error) {
    const char *begin = text.c_str();
    char *end = nullptr;
    errno = 0;
    // strtod would skip leading whitespace, so such text and empty text get NAN and leave `end`
    // null, which the check below rejects.
    double parsed = text.empty() || isspace(static_cast<unsigned char>(text[0])) ? NAN : strtod(begin, &end);
    // Hexadecimal, infinities and NaN are strtod's, not what a person means by a number of seconds.
    bool plain = text.find_first_of("xXnN") == std::string::npos;
    // `end` must reach the terminator, so "1.5s" fails, and so does an out-of-range "1e999".
    if (!end || *end != '\0' || errno == ERANGE || !std::isfinite(parsed) || !plain) {
        error = "'" + text + "' is not a number";
        return false;
    }
    value = parsed;
    return true;
}

bool parseTimeRange(const std::string &text, double &start, double &end, bool &hasEnd, std::string &error) {
    size_t colon = text.find(':');
    std::string problem;
    // With no colon, substr(0, npos) is the whole text; "2.5:10" gives start 2.5 and end 10.
    // `start` is written even when the end later fails.
    if (!parseReal(text.substr(0, colon), start, problem)) {
        error = "invalid time '" + text + "': " + problem + " (give START or START:END in seconds)";
        return false;
    }
    hasEnd = colon != std::string::npos;
    if (!hasEnd) return true;
    // `end` is written only when a colon is present; otherwise it keeps the caller's value.
    if (!parseReal(text.substr(colon + 1), end, problem)) {
        error = "invalid time '" + text + "': " + problem + " (give START or START:END in seconds)";
        return false;
    }
    // Equal times are rejected: "3:3" fails.
    if (!(end > start)) {
        error = "invalid time '" + text + "': the end must come after the start";
        return false;
    }
    return true;
}

bool parseCount(const std::string &text, long minimum, long maximum, long &value, std::string &error) {
    // Text that is not all digits, or is longer than 12 digits, becomes -1 and so fails any
    // minimum of 0 or more; "007" gives 7 and "+5" fails.
    long parsed = isDigits(text) && text.size() <= 12 ? strtol(text.c_str(), nullptr, 10) : -1;
    if (parsed < minimum || parsed > maximum) {
        error =
            "'" + text + "' is not a whole number from " + std::to_string(minimum) + " to " + std::to_string(maximum);
        return false;
    }
    value = parsed;
    return true;
}

bool parseDepth(const std::string &text, std::string &depthJson, std::string &error) {
    if (text == "8" || text == "16" || text == "32") {
        // The quotes are part of the result: "16" becomes "\"16bpc\"".
        depthJson = "\"" + text + "bpc\"";
        return true;
    }
    error = "invalid depth '" + text + "': give 8, 16 or 32 (bits per colour channel)";
    return false;
}

}  // namespace ryn::cli
