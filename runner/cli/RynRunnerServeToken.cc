/*
 * Makes access tokens from kernel randomness as hexadecimal text, and compares a given token with
 * the expected one without stopping at the first difference.
 */
#include "RynRunnerServeToken.h"

#include <errno.h>
#include <string.h>
#include <sys/random.h>

namespace ryn::cli {

bool makeAccessToken(std::string &token, std::string &error) {
    unsigned char bytes[16];
    size_t filled = 0;
    while (filled < sizeof bytes) {
        // getrandom may fill fewer bytes than asked; the loop asks again for the rest, and an
        // interrupted call is simply retried.
        ssize_t got = getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (got < 0 && errno == EINTR) continue;
        // A result of zero counts as failure too, so the loop can't spin without progress.
        if (got <= 0) {
            error = std::string("couldn't make an access token: ") + strerror(errno);
            return false;
        }
        filled += static_cast<size_t>(got);
    }
    static const char digits[] = "0123456789abcdef";
    token.clear();
    for (unsigned char byte : bytes) {
        // High nibble first: the byte 0xa7 gives "a7", so 16 bytes make 32 digits.
        token += digits[byte >> 4];
        token += digits[byte & 15];
    }
    return true;
}

bool tokensMatch(const std::string &given, const std::string &expected) {
    // Every byte of `expected` is compared whatever the given text holds; a wrong length only sets the result.
    unsigned difference = given.size() == expected.size() ? 0 : 1;
    for (size_t i = 0; i < expected.size(); ++i) {
        // Past the end of `given`, each byte of `expected` is compared with zero, keeping the
        // loop's length that of `expected`.
        unsigned char other = i < given.size() ? static_cast<unsigned char>(given[i]) : 0;
        difference |= other ^ static_cast<unsigned char>(expected[i]);
    }
    // An empty expected token matches nothing, so it can't admit an empty guess.
    return difference == 0 && !expected.empty();
}

}  // namespace ryn::cli
