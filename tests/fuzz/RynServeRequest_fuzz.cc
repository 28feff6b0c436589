// What a page or any local program may send `ryn-runner serve`: the whole input as one WebSocket message, read as
// the server reads it; then as the Host and Origin headers and the token of a request, checked as the server checks
// them; then as a compiler's log line.
#include <stdint.h>

#include <string>

#include "RynLog.h"
#include "RynRunnerServeAccess.h"
#include "RynRunnerServeCompilerMessages.h"
#include "RynRunnerServeRequests.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);

    ryn::cli::PageRequest request;
    std::string error;
    if (ryn::cli::parsePageRequest(text, request, error)) {
        using Kind = ryn::cli::PageRequest::Kind;
        if (request.kind == Kind::size)
            RynAssert(request.width >= 1 && request.height >= 1 && request.width <= ryn::cli::maximumPreviewSide &&
                      request.height <= ryn::cli::maximumPreviewSide);
        if (request.kind == Kind::program) RynAssert(request.text.size() <= (1 << 20));
    } else {
        RynAssert(!error.empty());  // every refusal says why
    }

    const std::string header = text.substr(0, text.find('\0'));
    const ryn::cli::AccessRules rules("0123456789abcdef0123456789abcdef", "127.0.0.1");
    rules.hostAllowed(header.c_str());
    rules.originAllowed(header.c_str());
    RynAssert(!rules.tokenMatches(header) || header == rules.token());

    ryn::cli::CompilerMessage message;
    if (ryn::cli::parseCompilerMessage(text, message)) RynAssert(message.line >= 0 && !message.kind.empty());
    return 0;
}
