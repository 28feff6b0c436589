/**
 * The access token of `ryn-runner serve`: a random text printed in the page's address, without which the server
 * refuses every request, so that another local user or a web page open in the same browser can't reach the preview.
 */
#pragma once

#include <string>

namespace ryn::cli {

/// A new token: 32 lowercase hexadecimal digits from the kernel's random source (getrandom). False, with `error`
/// set, when the source can't give them. Thread-safe.
bool makeAccessToken(std::string &token, std::string &error);

/// Whether `given` equals `expected`, in a time that depends only on `expected`'s length, so that timing a refused
/// request tells nothing about how much of a guess was right. Thread-safe.
bool tokensMatch(const std::string &given, const std::string &expected);

}  // namespace ryn::cli
