#include "RynRunnerServeAccess.h"

#include <strings.h>

#include "RynRunnerServeToken.h"

namespace ryn::cli {

AccessRules::AccessRules(std::string token, std::string listenAddress)
    : accessToken(std::move(token)), address(std::move(listenAddress)) {}

bool AccessRules::tokenMatches(const std::string &given) const {
    return tokensMatch(given, accessToken);
}

bool AccessRules::hostAllowed(const char *host) const {
    if (!host) return false;
    if (address == "0.0.0.0") return true;
    std::string name = host;
    // "[::1]:8700", "localhost:8700", "localhost". The port may be another than the server's (an SSH tunnel's local
    // end, say): what a rebinding attack can't fake is the name.
    size_t colon = name.rfind(':');
    if (colon != std::string::npos && name.find(']', colon) == std::string::npos) {
        const std::string port = name.substr(colon + 1);
        if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) return false;
        name.erase(colon);
    }
    for (const char *allowed : {"127.0.0.1", "localhost", "[::1]"})
        if (strcasecmp(name.c_str(), allowed) == 0) return true;
    return strcasecmp(name.c_str(), address.c_str()) == 0;
}

bool AccessRules::originAllowed(const char *origin) const {
    if (!origin) return true;
    // The page's own origin is this server's address: "http://127.0.0.1:8700".
    const std::string scheme = "http://";
    if (strncasecmp(origin, scheme.c_str(), scheme.size()) != 0) return false;
    const std::string name = origin + scheme.size();
    return name.find('/') == std::string::npos && hostAllowed(name.c_str());
}

}  // namespace ryn::cli
