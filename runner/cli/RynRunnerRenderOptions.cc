#include "RynRunnerRenderOptions.h"

#include <errno.h>
#include <json-c/json.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <unistd.h>

#include <cmath>

#include "RynRunnerInputFile.h"

namespace ryn::cli {

namespace {

const long maximumFrames = 10000000;
/// Larger files aren't fragment programs (1 MB).
const size_t maximumShaderBytes = 1 << 20;

const long maximumJobs = 16;
// Frames of up to this many pixels (4K) render on two compositions side by side unless --jobs says otherwise.
const long sideBySideUpToPixels = 3840 * 2160;

/// Reads the value of an option of the output's format (--codec, --quality, --bits); false when `option` is none of
/// them or the value is wrong (with `error` set then).
bool parseVideoValue(const std::string &option, const std::string &value, RenderOptions &options, std::string &error) {
    if (option == "--codec") {
        options.hasCodec = true;
        return parseVideoCodec(value, options.video.codec, error);
    }
    if (option == "--bits") {
        if (value == "8" || value == "16" || value == "32") {
            options.bits = std::stoi(value);
            return true;
        }
        error = "--bits must be 8 or 16 (or 32 for EXR files), not '" + value + "'";
        return false;
    }
    if (option != "--quality") return false;
    long quality = 0;
    if (!parseCount(value, 0, 63, quality, error)) return false;
    options.video.quality = static_cast<int>(quality);
    options.hasQuality = true;
    return true;
}

/// Settles the video file's settings once the command line is read: --codec and --quality belong to one. False
/// with `error` set when they don't fit.
bool finishVideoOptions(RenderOptions &options, std::string &error) {
    options.video.container = options.toStandardOutput ? VideoContainer::none : videoContainerOf(options.out);
    if (options.video.container == VideoContainer::none) {
        if (!options.hasCodec && !options.hasQuality) return true;
        error = std::string(options.hasCodec ? "--codec" : "--quality") +
                " applies to video files (--out NAME.mp4, .mkv, .webm, .mov or .gif)";
        return false;
    }
    if (options.bits != 8) {
        error = "video files are 8-bit: --bits 16 applies to PNG files and raw frames";
        return false;
    }
    options.video.fps = options.fps;
    return settleVideoSettings(options.video, error);
}

/// Settles EXR files (--out NAME.exr) once the command line is read; --bits 32 belongs to them. False with `error`
/// set otherwise.
bool finishExrOptions(RenderOptions &options, std::string &error) {
    const std::string &out = options.out;
    options.toExr =
        !options.toStandardOutput && out.size() > 4 && strcasecmp(out.c_str() + out.size() - 4, ".exr") == 0;
    if (options.bits == 32 && !options.toExr) {
        error = "--bits 32 applies to EXR files (--out NAME.exr): PNG files and raw frames have 8 or 16 bits";
        return false;
    }
    return true;
}

/// Reads --frame-range "N:M" (M after N) or "N:" (to the animation's end).
bool parseFrameRange(const std::string &text, RenderOptions &options, std::string &error) {
    const size_t colon = text.find(':');
    if (colon == std::string::npos) {
        error = "--frame-range takes FIRST:END (frames FIRST to END - 1, counting from 0), not '" + text + "'";
        return false;
    }
    if (!parseCount(text.substr(0, colon), 0, maximumFrames - 1, options.rangeStart, error)) {
        error = "--frame-range " + text + ": " + error;
        return false;
    }
    options.rangeEnd = -1;
    const std::string end = text.substr(colon + 1);
    if (!end.empty() && !parseCount(end, options.rangeStart + 1, maximumFrames, options.rangeEnd, error)) {
        error = "--frame-range " + text + ": " + error + " (END comes after FIRST)";
        return false;
    }
    options.hasFrameRange = true;
    return true;
}

/// Narrows the render to --frame-range, once `frames` holds the whole animation's. Without --frames or an END the
/// animation ends where the range does. An END past the animation's end is taken as its end, so that equal parts of
/// a script's loop may run over; a range that starts after it is an error.
bool applyFrameRange(RenderOptions &options, std::string &error) {
    const bool animationHasEnd = options.hasFrames || options.hasEnd;
    if (!animationHasEnd && options.rangeEnd < 0) {
        error = "--frame-range " + std::to_string(options.rangeStart) +
                ": needs the animation's end: give --frames N or --time START:END, or the range's END";
        return false;
    }
    const long total = animationHasEnd ? options.frames : options.rangeEnd;
    if (options.rangeStart >= total) {
        error = "--frame-range starts at frame " + std::to_string(options.rangeStart) +
                ", after the animation's last (it has " + std::to_string(total) +
                (total == 1 ? " frame, number 0)" : " frames, 0 to " + std::to_string(total - 1) + ")");
        return false;
    }
    const long end = options.rangeEnd < 0 || options.rangeEnd > total ? total : options.rangeEnd;
    options.firstFrame = options.rangeStart;
    options.frames = end - options.rangeStart;
    return true;
}

/// Reads --gpu: "list" or a device number.
bool parseGpu(const std::string &text, RenderOptions &options, std::string &error) {
    long number = 0;
    if (text != "list" && !parseCount(text, 0, 1023, number, error)) {
        error = "--gpu takes a device number (from 0) or 'list', not '" + text + "'";
        return false;
    }
    options.gpu = text == "list" ? text : std::to_string(number);
    return true;
}

/// Reads the value of the option that takes one; false with `error` set when the value is wrong.
bool parseValue(const std::string &option, const std::string &value, RenderOptions &options, std::string &error) {
    if (option == "--size") return parseSize(value, options.width, options.height, error);
    if (option == "--time") return parseTimeRange(value, options.start, options.end, options.hasEnd, error);
    if (option == "--fps") {
        if (!parseReal(value, options.fps, error)) return false;
        if (options.fps <= 0) error = "--fps must be above 0";
        return options.fps > 0;
    }
    if (option == "--frames") {
        options.hasFrames = true;
        return parseCount(value, 1, maximumFrames, options.frames, error);
    }
    if (option == "--speed") {
        double speed = 0;
        if (!parseReal(value, speed, error)) return false;
        options.speedJson = realJson(speed);
        return true;
    }
    if (option == "--depth") return parseDepth(value, options.depthJson, error);
    if (option == "--shader") {
        options.shaderPath = value;
        if (value.empty()) error = "--shader needs a file";
        return !value.empty();
    }
    if (option == "--jobs") {
        options.hasJobs = true;
        return parseCount(value, 1, maximumJobs, options.jobs, error);
    }
    if (option == "--codec" || option == "--quality" || option == "--bits")
        return parseVideoValue(option, value, options, error);
    if (option == "--png-compression") {
        long level = 0;
        if (!parseCount(value, pngStoredCompression, pngSmallestCompression, level, error)) {
            error = "--png-compression: " + error;
            return false;
        }
        options.pngCompression = static_cast<int>(level);
        options.hasPngCompression = true;
        return true;
    }
    if (option == "--frame-range") return parseFrameRange(value, options, error);
    if (option == "--gpu") return parseGpu(value, options, error);
    if (option == "--out") {
        options.out = value;
        return true;
    }
    // --timeout
    if (!parseReal(value, options.timeoutSeconds, error)) return false;
    if (options.timeoutSeconds <= 0) error = "--timeout must be above 0";
    return options.timeoutSeconds > 0;
}

}  // namespace

std::string realJson(double value) {
    char text[64];
    snprintf(text, sizeof text, "%.17g", value);
    return text;
}

long defaultJobs(int width, int height) {
    // Besides its drawing a frame has steps of one thread (its readback, the round trips and wake-ups), during which
    // a second composition's drawing keeps the cores busy: 10-25% faster from 640x480 to 4K on two cores since the
    // readback converts nothing (bench/frame_path_bench). Larger frames stay on one, for memory: each composition
    // holds a frame's image, its 8-bit copy and its surfaces.
    return static_cast<long>(width) * height <= sideBySideUpToPixels ? 2 : 1;
}

bool parseRenderOptions(const std::vector<std::string> &list, RenderOptions &options, std::string &error) {
    static const char *const valued[] = {"--size",  "--time",    "--fps",  "--frames",         "--speed",
                                         "--depth", "--shader",  "--out",  "--timeout",        "--jobs",
                                         "--codec", "--quality", "--bits", "--png-compression"};
    // Those that pick which frames of the animation and which device.
    static const char *const partOfTheRender[] = {"--frame-range", "--gpu"};
    Arguments arguments(list);
    while (arguments.next()) {
        if (takeCommonOption(arguments, options.common)) {
            if (!arguments.error.empty()) {
                error = arguments.error;
                return false;
            }
            continue;
        }
        if (arguments.is("--quiet", 'q')) {
            options.quiet = true;
            if (!arguments.hasInlineValue()) continue;
            error = "option --quiet takes no value";
            return false;
        }
        if (!arguments.isOption()) {
            error = "unexpected argument '" + arguments.current() + "'";
            return false;
        }
        if (isChannelOption(arguments.name())) {
            const std::string name = arguments.name();
            std::string value;
            if (!arguments.value(value)) {
                error = arguments.error;
                return false;
            }
            if (!parseChannelOption(name, value, options.channels, error)) return false;
            continue;
        }
        const char *option = arguments.is("--out", 'o') ? "--out" : nullptr;
        for (const char *name : valued)
            if (!option && arguments.is(name)) option = name;
        for (const char *name : partOfTheRender)
            if (!option && arguments.is(name)) option = name;
        if (!option) {
            error = "unknown option '" + arguments.current() + "'";
            return false;
        }
        std::string value;
        if (!arguments.value(value)) {
            error = arguments.error;
            return false;
        }
        std::string problem;
        if (!parseValue(option, value, options, problem)) {
            error = problem;
            return false;
        }
    }
    if (!options.hasJobs) options.jobs = defaultJobs(options.width, options.height);
    if (options.common.help || options.gpu == "list") return true;
    if (!finishChannelOptions(options.channels, error)) return false;

    if (options.hasFrames && options.hasEnd) {
        error = "give the number of frames with --frames or an end time with --time START:END, not both";
        return false;
    }
    if (options.hasEnd) {
        double count = std::round((options.end - options.start) * options.fps);
        if (count > maximumFrames) {
            error = "that is more than " + std::to_string(maximumFrames) + " frames";
            return false;
        }
        options.frames = count < 1 ? 1 : static_cast<long>(count);
    }
    if (options.hasFrameRange && !applyFrameRange(options, error)) return false;
    options.toStandardOutput = options.out == "-";
    if (!finishVideoOptions(options, error)) return false;
    if (!finishExrOptions(options, error)) return false;
    if (options.hasPngCompression &&
        (options.toStandardOutput || options.toExr || options.video.container != VideoContainer::none)) {
        error = "--png-compression applies to PNG files (--out NAME.png)";
        return false;
    }
    if (options.video.container != VideoContainer::none) {
        // A video file's name is taken as it is.
    } else if (options.toStandardOutput) {
        if (isatty(STDOUT_FILENO)) {
            error =
                "--out - writes raw frames to standard output, which is a terminal: pipe it into a program or "
                "redirect it to a file";
            return false;
        }
    } else if (!options.pattern.parse(options.out, error)) {
        return false;
    } else if (!options.pattern.hasNumber() && options.frames > 1) {
        error = "the output pattern '" + options.out + "' has no frame number (like %04d), so each of the " +
                std::to_string(options.frames) + " frames would overwrite the one before";
        return false;
    }
    return true;
}

bool readShaderJson(const std::string &path, std::string &json, std::string &error) {
    std::string text;
    if (!readUserFile(path, "the shader file", maximumShaderBytes, "1 MB", text, error)) return false;
    if (text.find('\0') != std::string::npos) {
        error = "the shader file " + path + " isn't a fragment program (it holds zero bytes: it is binary)";
        return false;
    }
    json_object *string = json_object_new_string_len(text.data(), static_cast<int>(text.size()));
    json = json_object_to_json_string_ext(string, JSON_C_TO_STRING_PLAIN | JSON_C_TO_STRING_NOSLASHESCAPE);
    json_object_put(string);
    return true;
}

}  // namespace ryn::cli
