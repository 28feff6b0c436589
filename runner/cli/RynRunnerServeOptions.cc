/*
 * Reads serve's command line into ServeOptions. Each argument is first offered to the common
 * options. Otherwise it must be --quiet, one of the valued options or a channel option, and its
 * value goes to the matching parser, which writes straight into the options. The channel options
 * are checked together once every argument has been read. watchedFiles() then derives from the
 * result the list the preview watches.
 */
#include "RynRunnerServeOptions.h"

#include <arpa/inet.h>

#include "RynRunnerServeRequests.h"

namespace ryn::cli {

namespace {

// Called only with a name from the valued list, so any option not matched by the tests above is
// --listen.
bool parseValue(const std::string &option, const std::string &value, ServeOptions &options, std::string &error) {
    if (option == "--size") return parsePreviewSize(value, options.width, options.height, error);
    if (option == "--depth") return parseDepth(value, options.depthJson, error);
    if (option == "--shader") {
        options.shaderPath = value;
        // The path is stored even when empty, but an empty one fails the parse.
        if (value.empty()) error = "--shader needs a file";
        return !value.empty();
    }
    if (option == "--jobs") return parseCount(value, 1, 8, options.jobs, error);
    if (option == "--port") {
        long port = 0;
        // 0 is accepted and means any free port.
        if (!parseCount(value, 0, 65535, port, error)) return false;
        options.port = static_cast<int>(port);
        return true;
    }
    // --listen: an address of this machine's, as numbers (the server takes IPv4 only).
    in_addr address;
    if (inet_pton(AF_INET, value.c_str(), &address) != 1) {
        error = "--listen needs an IPv4 address like 127.0.0.1 or 0.0.0.0, not '" + value + "'";
        return false;
    }
    options.listen = value;
    return true;
}

}  // namespace

bool parseServeOptions(const std::vector<std::string> &list, ServeOptions &options, std::string &error) {
    static const char *const valued[] = {"--size", "--depth", "--shader", "--port", "--listen", "--jobs"};
    Arguments arguments(list);
    while (arguments.next()) {
        // A common option is consumed here, and any problem with it is reported through
        // arguments.error.
        if (takeCommonOption(arguments, options.common)) {
            error = arguments.error;
            if (!error.empty()) return false;
            continue;
        }
        if (!arguments.isOption()) {
            error = "unexpected argument '" + arguments.current() + "'";
            return false;
        }
        if (arguments.is("--quiet", 'q')) {
            options.quiet = true;
            // A value attached to --quiet is an error; without one the flag is simply set.
            if (!arguments.hasInlineValue()) continue;
            error = "option --quiet takes no value";
            return false;
        }
        const std::string name = arguments.name();
        const char *option = nullptr;
        for (const char *candidate : valued)
            if (arguments.is(candidate)) option = candidate;
        if (!option && !isChannelOption(name)) {
            error = "unknown option '" + arguments.current() + "'";
            return false;
        }
        std::string value;
        if (!arguments.value(value)) {
            error = arguments.error;
            return false;
        }
        bool ok = option ? parseValue(option, value, options, error)
                         : parseChannelOption(name, value, options.channels, error);
        if (!ok) return false;
    }
    // Runs even with no arguments, so the channels' combined rules are checked every time.
    return finishChannelOptions(options.channels, error);
}

std::vector<std::string> watchedFiles(const ServeOptions &options) {
    std::vector<std::string> files;
    if (!options.shaderPath.empty()) files.push_back(options.shaderPath);
    for (const ChannelOptions &channel : options.channels) {
        // A picture channel adds its own path; every cube face file is added whatever the
        // channel's source.
        if (channel.source == ChannelOptions::Source::picture) files.push_back(channel.path);
        for (const std::string &face : channel.cubeFiles)
            files.push_back(face);
    }
    return files;
}

}  // namespace ryn::cli
