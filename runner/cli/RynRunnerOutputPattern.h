/**
 * The file names of rendered frames: a pattern such as "frames/frame-%04d.png" that holds at most one integer
 * conversion (%d, with an optional 0 flag and width) and %% for a percent sign. The pattern is read once and then
 * filled in by hand; the user's text never serves as a printf format.
 */
#pragma once

#include <string>

namespace ryn::cli {

class OutputPattern {
public:
    /// Reads `pattern`; false, with `error` saying why, for an empty pattern, any other % directive or more than
    /// one number.
    bool parse(const std::string &pattern, std::string &error);

    /// Whether the pattern holds a number (else every frame has the same name).
    bool hasNumber() const { return numbered; }
    /// The name of frame `number`.
    std::string fileName(long number) const;

private:
    std::string prefix;  ///< the text before the number, %% already made %
    std::string suffix;  ///< the text after it (the whole name when there is no number)
    bool numbered = false;
    bool zeroPadded = false;
    int width = 0;
};

}  // namespace ryn::cli
