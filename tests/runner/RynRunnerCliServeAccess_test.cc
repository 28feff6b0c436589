// Who may use the preview server: the access token, the Host a request names and the Origin of a WebSocket.
#include <gtest/gtest.h>

#include <set>

#include "RynRunnerServeAccess.h"
#include "RynRunnerServeToken.h"

namespace {

using ryn::cli::AccessRules;

// Twenty tokens, each 32 lowercase hex characters, must all differ; a repeat would mean they
// aren't fresh random draws.
TEST(RynRunnerCliServeAccessTest, TokensAreRandomHexOfFixedLength) {
    std::set<std::string> seen;
    for (int i = 0; i < 20; ++i) {
        std::string token, error;
        ASSERT_TRUE(ryn::cli::makeAccessToken(token, error)) << error;
        EXPECT_EQ(token.size(), 32u);
        EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << token;
        seen.insert(token);
    }
    EXPECT_EQ(seen.size(), 20u);
}

// Each rejected case differs from the token in one way: shorter, longer, its first character, the
// case of one letter, or a NUL byte as its last character at the full length.
TEST(RynRunnerCliServeAccessTest, OnlyTheWholeTokenMatches) {
    const std::string token = "0123456789abcdef0123456789abcdef";
    struct Case {
        std::string given;
        bool matches;
    } cases[] = {
        {token, true},
        {"", false},
        {token.substr(0, 31), false},
        {token + "0", false},
        {"1123456789abcdef0123456789abcdef", false},
        {"0123456789abcdef0123456789abcdeF", false},
        {std::string("0123456789abcdef0123456789abcde\0", 32), false},
    };
    for (const Case &item : cases)
        EXPECT_EQ(ryn::cli::tokensMatch(item.given, token), item.matches) << item.given;
    // Two empty strings are equal, yet tokensMatch must refuse them.
    EXPECT_FALSE(ryn::cli::tokensMatch("", "")) << "an empty token lets nobody in";
}

TEST(RynRunnerCliServeAccessTest, HostsAndOriginsNameThisServer) {
    // Each rule set takes the token and the address the server listens on.
    AccessRules loopback("t", "127.0.0.1");
    AccessRules everywhere("t", "0.0.0.0");
    AccessRules lan("t", "192.168.1.20");
    struct Case {
        const AccessRules &rules;
        const char *host;
        bool allowed;
    } hosts[] = {
        {loopback, "127.0.0.1:8700", true},
        {loopback, "localhost:8700", true},
        {loopback, "LOCALHOST:8700", true},
        {loopback, "[::1]:8700", true},
        {loopback, "127.0.0.1", true},
        {loopback, "127.0.0.1:9000", true},  // an SSH tunnel's local end
        {loopback, "127.0.0.1:", false},
        {loopback, "127.0.0.1:80x", false},
        {loopback, "attacker.example:8700", false},
        {loopback, "attacker.example", false},
        {loopback, "127.0.0.1.attacker.example:8700", false},
        {loopback, "", false},
        {loopback, nullptr, false},
        {lan, "192.168.1.20:8700", true},
        {lan, "10.0.0.1:8700", false},
        {everywhere, "whatever.example:8700", true},
    };
    for (const Case &item : hosts)
        EXPECT_EQ(item.rules.hostAllowed(item.host), item.allowed) << (item.host ? item.host : "(none)");

    struct OriginCase {
        const char *origin;
        bool allowed;
    } origins[] = {
        {nullptr, true},  // not a browser
        {"http://127.0.0.1:8700", true},
        {"http://localhost:8700", true},
        {"http://127.0.0.1:9000", true},
        {"http://attacker.example", false},
        {"https://127.0.0.1:8700", false},
        {"null", false},
        {"http://127.0.0.1:8700/path", false},
    };
    // A missing Origin passes; otherwise only http with a loopback name, any port and no path is
    // accepted, so https, the literal null and other hosts fail.
    for (const OriginCase &item : origins)
        EXPECT_EQ(loopback.originAllowed(item.origin), item.allowed) << (item.origin ? item.origin : "(none)");
}

}  // namespace
