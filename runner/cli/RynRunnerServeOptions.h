/**
 * The options of `ryn-runner serve`, read from its command line and checked.
 */
#pragma once

#include <string>
#include <vector>

#include "RynRunnerChannelOptions.h"
#include "RynRunnerCommands.h"

namespace ryn::cli {

struct ServeOptions {
    CommonOptions common;
    std::string shaderPath;  ///< empty: the composition's own program
    ChannelList channels;
    int width = 640;
    int height = 480;
    std::string depthJson;  ///< empty: leave the composition's depth
    int port = 8700;        ///< 0: any free port
    std::string listen = "127.0.0.1";
    bool quiet = false;
    long jobs = 2;  ///< compositions rendering side by side
};

/// The port serve listens on unless told otherwise.
constexpr int defaultServePort = 8700;

/// Reads the command line into `options` (which holds the defaults); false with `error` set when it is wrong.
bool parseServeOptions(const std::vector<std::string> &arguments, ServeOptions &options, std::string &error);

/// Every file the preview reads and watches: the shader and the channels' pictures.
std::vector<std::string> watchedFiles(const ServeOptions &options);

}  // namespace ryn::cli
