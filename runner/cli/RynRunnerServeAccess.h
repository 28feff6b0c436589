/**
 * Who may use the preview server. Every request must carry the access token; besides, a browser's Host header must
 * name the address the server listens on (so a foreign name that resolves to it, DNS rebinding, is refused) and a
 * WebSocket's Origin must be the page's own.
 *
 * Thread-safe after construction (read only).
 */
#pragma once

#include <string>

namespace ryn::cli {

class AccessRules {
public:
    /// `listenAddress` as given to --listen (an IPv4 address).
    AccessRules(std::string token, std::string listenAddress);

    const std::string &token() const { return accessToken; }
    /// Whether `given` is the token (in constant time).
    bool tokenMatches(const std::string &given) const;
    /// Whether a request's Host header (null: none) is one the server answers to: a loopback name or the listening
    /// address, with or without a port (any: a tunnel's local end may have another). A server listening on every
    /// address (0.0.0.0) takes any host: the token is its guard.
    bool hostAllowed(const char *host) const;
    /// Whether a WebSocket's Origin header (null: none, as from a program that isn't a browser) names this server,
    /// as the page's own origin does.
    bool originAllowed(const char *origin) const;

private:
    std::string accessToken;
    std::string address;
};

}  // namespace ryn::cli
