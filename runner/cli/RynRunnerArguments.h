/**
 * The command line of ryn-runner, read one argument at a time: long options as "--name value" or "--name=value",
 * a few short ones as "-x value", and plain arguments. Also the readers of option values (sizes, times, counts),
 * which check their text completely and say what was wrong.
 *
 * Not thread-safe: one thread at a time.
 */
#pragma once

#include <string>
#include <vector>

namespace ryn::cli {

class Arguments {
public:
    explicit Arguments(std::vector<std::string> arguments) : arguments(std::move(arguments)) {}

    /// Moves to the next argument; false when there is none.
    bool next();
    /// Whether the current argument is the option `longName` ("--out", "--out=...") or its short form ("-o").
    bool is(const char *longName, char shortName = 0) const;
    /// Whether the current argument looks like an option (begins with "-" and isn't "-" alone).
    bool isOption() const;
    const std::string &current() const { return arguments[position]; }
    /// The current option's name, without an inline value ("--out" of "--out=x").
    std::string name() const;
    /// The current option's value: after "=" or the next argument (which it consumes). False, with `error` set,
    /// when there is none.
    bool value(std::string &result);
    /// Whether an option given as "--name=value" carries a value (which a flag must not).
    bool hasInlineValue() const;

    std::string error;

private:
    std::vector<std::string> arguments;
    size_t position = static_cast<size_t>(-1);
};

/// "WxH", each from 1 to maximumDimension.
bool parseSize(const std::string &text, int &width, int &height, std::string &error);
/// A finite decimal number.
bool parseReal(const std::string &text, double &value, std::string &error);
/// "START" or "START:END" in seconds, END after START.
bool parseTimeRange(const std::string &text, double &start, double &end, bool &hasEnd, std::string &error);
/// A whole number from `minimum` to `maximum`.
bool parseCount(const std::string &text, long minimum, long maximum, long &value, std::string &error);
/// 8, 16 or 32 bits per channel, given as the JSON text of the image colour depth ("\"16bpc\"").
bool parseDepth(const std::string &text, std::string &depthJson, std::string &error);

/// The largest frame side the runner asks for (the size of the largest GL textures).
const int maximumDimension = 16384;

}  // namespace ryn::cli
