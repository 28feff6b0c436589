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
    /// The frame whose name is `name` (fileName(n) == name), or -1 when none is. Without a number, 1 for the name.
    long numberOf(const std::string &name) const;
    /// Whether all names share one folder (the number isn't part of a folder's name).
    bool hasOneFolder() const { return suffix.find('/') == std::string::npos || !numbered; }
    /// That folder as the names begin ("frames/", or "" for the working directory); only when hasOneFolder().
    std::string folder() const;

private:
    std::string prefix;  ///< the text before the number, %% already made %
    std::string suffix;  ///< the text after it (the whole name when there is no number)
    bool numbered = false;
    bool zeroPadded = false;
    int width = 0;
};

}  // namespace ryn::cli
