// `ryn-runner serve`: a live preview of the composition in a browser. The composition renders whenever a page can
// take a frame; a small server streams the frames (JPEG over a WebSocket) to every page watching, takes their
// controls, and rebuilds the program when its file is saved.
#include <stdio.h>

#include "RynRunnerCommands.h"
#include "RynRunnerServeEncoder.h"
#include "RynRunnerServeOptions.h"
#include "RynRunnerServePreview.h"
#include "RynRunnerServeServer.h"
#include "RynRunnerServeToken.h"
#include "RynRunnerSession.h"

namespace ryn::cli {

namespace {

/// Frames a page may have on its way before it acknowledges one: enough that both compositions render while a frame
/// is encoded and another travels, few enough that a slow page sees little delay.
const int framesInFlight = 4;
/// Requests from the pages waiting for the driver, at most.
const size_t requestCapacity = 64;
/// The stream's JPEG quality: sharp enough to judge a picture, small enough for many frames a second.
const int jpegQuality = 85;

}  // namespace

int runServe(const std::vector<std::string> &arguments, CommonOptions common) {
    ServeOptions options;
    options.common = common;
    std::string error;
    if (!parseServeOptions(arguments, options, error)) return usageError("serve", error);
    if (options.common.help) return printUsage("serve");

    std::string token;
    if (!makeAccessToken(token, error)) {
        fprintf(stderr, "ryn-runner: error: %s\n", error.c_str());
        return exitFailure;
    }
    InterruptWatch interrupt;
    Terminal terminal(false);
    Doorbell doorbell;
    RequestQueue requests(requestCapacity, doorbell);
    ViewerHub viewers(PreviewServer::maximumViewers, framesInFlight, PreviewServer::sendMessage,
                      [&doorbell] { doorbell.ring(); });
    FrameEncoder encoder(viewers, terminal, jpegQuality);
    PreviewServices services;
    services.terminal = &terminal;
    services.interrupt = &interrupt;
    services.viewers = &viewers;
    services.requests = &requests;
    services.doorbell = &doorbell;
    services.encoder = &encoder;
    Preview preview(options, services);
    terminal.setLineObserver([&preview](const std::string &line) { preview.noteLogLine(line); });

    ServedContent served;
    served.viewers = &viewers;
    served.requests = &requests;
    served.snapshot = [&encoder](std::string &png, double &time) { return encoder.snapshotPng(png, time); };
    PreviewServer server(served, token);

    // The server first: a port in use is said at once. Pages that connect before the preview runs wait for it.
    if (!server.start(options.listen, options.port, error) || !preview.setUp(error)) {
        server.stop();
        std::string ignored;
        preview.finish(ignored);
        terminal.setLineObserver(nullptr);
        if (interrupt.interrupted()) return exitInterrupted;
        terminal.printError(error);
        return exitFailure;
    }
    // The address goes to standard output alone, so a script can read it; the rest is said on standard error.
    const std::string host = options.listen == "0.0.0.0" ? "127.0.0.1" : options.listen;
    printf("http://%s:%d/?token=%s\n", host.c_str(), server.port(), token.c_str());
    fflush(stdout);
    if (!options.quiet)
        terminal.printLine(
            "ryn-runner: serving the preview at the address above (open it in a browser; Ctrl-C "
            "stops)" +
            std::string(options.shaderPath.empty() ? "" : "; watching " + options.shaderPath));

    int status = preview.run();
    // The pages go first (their threads end), then the composition.
    server.stop();
    if (!preview.finish(error) && status != exitFailure) {
        terminal.printError(error);
        status = exitFailure;
    }
    terminal.setLineObserver(nullptr);
    return status;
}

}  // namespace ryn::cli
