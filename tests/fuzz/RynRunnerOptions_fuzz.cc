// The runner's command line as a user (or a script built from user input) types it: the input's chunks are the
// arguments of `ryn-runner render`, read as the command reads them; then the first chunk goes through each value
// reader alone, and through the output-pattern reader, whose file names must be filled in for any frame number and
// read back to it.
#include <limits.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "RynFuzzInput.h"
#include "RynLog.h"
#include "RynRunnerArguments.h"
#include "RynRunnerOutputPattern.h"
#include "RynRunnerRenderOptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    ryn::fuzz::Input input(data, size);
    std::vector<std::string> arguments;
    for (const std::string &chunk : input.chunks(32))
        arguments.push_back(ryn::fuzz::untilZero(chunk));

    ryn::cli::RenderOptions options;
    std::string error;
    if (ryn::cli::parseRenderOptions(arguments, options, error)) {
        RynAssert(options.width >= 1 && options.height >= 1 && options.frames >= 1 && options.jobs >= 1);
        // A part of the animation (--frame-range) lies within the frames a render may have.
        RynAssert(options.firstFrame >= 0 && options.firstFrame + options.frames <= 10000000);
        if (!options.toStandardOutput && options.gpu != "list") {
            options.pattern.fileName(0);
            options.pattern.fileName(options.frames - 1);
            options.pattern.fileName(options.firstFrame + options.frames);
        }
    } else {
        RynAssert(!error.empty());  // every refusal says why
    }

    const std::string text = arguments.empty() ? std::string() : arguments[0];
    int width = 0, height = 0;
    double real = 0, start = 0, end = 0;
    bool hasEnd = false;
    long count = 0;
    std::string depthJson;
    ryn::cli::parseSize(text, width, height, error);
    ryn::cli::parseReal(text, real, error);
    ryn::cli::parseTimeRange(text, start, end, hasEnd, error);
    ryn::cli::parseCount(text, 1, LONG_MAX, count, error);
    ryn::cli::parseDepth(text, depthJson, error);

    // The second argument plays a name found in the output folder, which the pattern must recognise or not.
    ryn::cli::OutputPattern pattern;
    if (pattern.parse(text, error)) {
        // Up to the most frames a render may have; beyond, a name is no frame of ours and reads as none.
        for (long number : {0L, 1L, 9999L, 9999999L}) {
            const long found = pattern.numberOf(pattern.fileName(number));
            RynAssert(!pattern.hasNumber() || found == number);
        }
        pattern.numberOf(pattern.fileName(LONG_MAX));
        if (pattern.hasOneFolder()) pattern.folder();
        if (arguments.size() > 1) pattern.numberOf(arguments[1]);
    }
    return 0;
}
