#include "RynRunnerServeAccess.h"

#include <strings.h>

#include "RynRunnerServeToken.h"

namespace ryn::cli {

AccessRules::AccessRules(std::string token, std::string listenAddress, int port)
    : accessToken(std::move(token)), address(std::move(listenAddress)), portText(std::to_string(port)) {}

bool AccessRules::tokenMatches(const std::string &given) const {
    return tokensMatch(given, accessToken);
}

bool AccessRules::hostAllowed(const char *host) const {
    if (!host) return false;
    if (address == "0.0.0.0") return true;
    std::string name = host;
    // "[::1]:8080", "localhost:8080", "localhost"
    size_t colon = name.rfind(':');
    if (colon != std::string::npos && name.find(']', colon) == std::string::npos) {
        if (name.compare(colon + 1, std::string::npos, portText) != 0) return false;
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
