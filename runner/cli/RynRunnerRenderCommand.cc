// `ryn-runner render`: frames of the composition at chosen times, written as PNG files or raw RGBA to standard
// output. While the runner copies and writes one frame, the composition already renders the next: the copy comes
// from a shared surface that the composition keeps out of reuse until the runner signals it.
#include <errno.h>
#include <json-c/json.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <sstream>
#include <thread>

#include "RynRunnerCommands.h"
#include "RynRunnerCompositionPath.h"
#include "RynRunnerOutputPattern.h"
#include "RynRunnerPixels.h"
#include "RynRunnerPngQueue.h"
#include "RynRunnerSession.h"

namespace ryn::cli {

namespace {

using Clock = std::chrono::steady_clock;

const long maximumFrames = 10000000;
/// Larger files aren't fragment programs.
const size_t maximumShaderBytes = 1 << 20;

const char *const speedPort = "ChangeSpeed:speed";
const char *const depthPort = "ImageWithShadertoy:colorDepth";
const char *const shaderPort = "ImageWithShadertoy:fragmentShader";

struct RenderOptions {
    CommonOptions common;
    int width = 640;
    int height = 480;
    double start = 0;
    double end = 0;
    bool hasEnd = false;
    double fps = 30;
    long frames = 1;
    bool hasFrames = false;
    std::string speedJson;  ///< empty: leave the composition's speed
    std::string depthJson;  ///< empty: leave the composition's depth
    std::string shaderPath;
    std::string out = "frames/frame-%04d.png";
    bool toStandardOutput = false;
    OutputPattern pattern;
    double timeoutSeconds = 60;
    bool quiet = false;
};

/// The JSON text of a number, exactly.
std::string realJson(double value) {
    char text[64];
    snprintf(text, sizeof text, "%.17g", value);
    return text;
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
    if (option == "--out") {
        options.out = value;
        return true;
    }
    // --timeout
    if (!parseReal(value, options.timeoutSeconds, error)) return false;
    if (options.timeoutSeconds <= 0) error = "--timeout must be above 0";
    return options.timeoutSeconds > 0;
}

/// Reads the command line into `options`; false with `error` set when it is wrong.
bool parseOptions(const std::vector<std::string> &list, RenderOptions &options, std::string &error) {
    static const char *const valued[] = {"--size",  "--time",   "--fps", "--frames", "--speed",
                                         "--depth", "--shader", "--out", "--timeout"};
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
        const char *option = arguments.is("--out", 'o') ? "--out" : nullptr;
        for (const char *name : valued)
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
    if (options.common.help) return true;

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
    options.toStandardOutput = options.out == "-";
    if (options.toStandardOutput) {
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

/// The shader file's text as a JSON string; false with `error` set when it can't be read.
bool readShader(const std::string &path, std::string &json, std::string &error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "can't read the shader file " + path + ": " + strerror(errno);
        return false;
    }
    std::ostringstream contents;
    contents << file.rdbuf();
    std::string text = contents.str();
    if (file.bad()) {
        error = "can't read the shader file " + path;
        return false;
    }
    if (text.size() > maximumShaderBytes || text.find('\0') != std::string::npos) {
        error = "the shader file " + path + " isn't a fragment program (it is binary or larger than 1 MB)";
        return false;
    }
    json_object *string = json_object_new_string_len(text.data(), static_cast<int>(text.size()));
    json = json_object_to_json_string_ext(string, JSON_C_TO_STRING_PLAIN | JSON_C_TO_STRING_NOSLASHESCAPE);
    json_object_put(string);
    return true;
}

/// Writes all of `frame` to standard output; false with `error` set when it can't.
bool writeRaw(const RgbaFrame &frame, std::string &error) {
    const uint8_t *bytes = frame.pixels.data();
    size_t left = frame.pixels.size();
    while (left > 0) {
        ssize_t written = write(STDOUT_FILENO, bytes, left);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            error = errno == EPIPE ? "standard output was closed: the program reading the frames has ended"
                                   : std::string("couldn't write to standard output: ") + strerror(errno);
            return false;
        }
        bytes += written;
        left -= static_cast<size_t>(written);
    }
    return true;
}

std::string frameCount(long count) {
    return std::to_string(count) + (count == 1 ? " frame" : " frames");
}

std::string seconds(double value, int decimals = 2) {
    char text[32];
    snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

/// One render: the composition, the frames done and what to say at the end.
class Render {
public:
    Render(const RenderOptions &options, Terminal &terminal, InterruptWatch &interrupt)
        : options(options), terminal(terminal), interrupt(interrupt) {}

    int run();

private:
    /// Sets a port that the composition must have; false with `error` set when it has none.
    bool setPort(const char *port, const std::string &json, const char *option);
    /// Sets the published inputs to frame `index`'s; false with `error` set on failure.
    bool setFrameInputs(long index);
    /// Fires the inputs of frame `index`, set before; false with `error` set on failure.
    bool fireFrame(long index);
    /// Waits for the frame fired last and fetches its surface.
    bool awaitFrame(long index, SurfaceReference &surface);
    /// Copies and converts frame `index`, then writes it (PNG files: hands it to the writers).
    bool writeFrame(long index, const SurfaceReference &surface);
    /// Waits for the PNG writers; false, with `error` set, if a file couldn't be written. Updates `written`.
    bool finishWriting();
    void showProgress();
    double frameTime(long index) const { return options.start + static_cast<double>(index) / options.fps; }
    std::string destination() const;
    /// Ends a failed run: stops the composition first, so its last messages come before the error.
    int fail(const std::string &message);

    const RenderOptions &options;
    Terminal &terminal;
    InterruptWatch &interrupt;
    std::unique_ptr<Session> session;
    std::string imageOutput;
    std::string error;
    std::unique_ptr<PngQueue> pngs;  ///< the PNG writers, when the frames go to files
    long rendered = 0;               ///< frames taken from the composition
    long written = 0;                ///< frames written completely
    Clock::time_point renderStart;
    Clock::time_point lastProgress;
    std::vector<uint8_t> scratch;
    RgbaFrame frame;
};

bool Render::setPort(const char *port, const std::string &json, const char *option) {
    Result<Text> current = session->control().getInputPortValue("", port);
    if (!current) {
        error = session->explainFailure(current.error);
        return false;
    }
    if (!current.value) {
        error = std::string("the composition has no port ") + port + ", so " + option + " can't be applied";
        return false;
    }
    Status set = session->control().setPortValue("", port, json);
    if (!set) error = session->explainFailure(set.error);
    return set.ok;
}

bool Render::setFrameInputs(long index) {
    std::vector<std::pair<std::string, std::string>> values = {{"time", realJson(frameTime(index))}};
    if (index == 0) {
        values.push_back({"width", std::to_string(options.width)});
        values.push_back({"height", std::to_string(options.height)});
    }
    Status set = session->control().setPublishedInputValues(values);
    if (!set) error = session->explainFailure(set.error);
    return set.ok;
}

bool Render::fireFrame(long index) {
    // Width and height pass through nodes that let a value through only when it changes: the first event carries
    // them along with the time.
    Status fired = session->fire(index == 0 ? std::vector<std::string>{"time", "width", "height"}
                                            : std::vector<std::string>{"time"});
    if (!fired) error = session->explainFailure(fired.error);
    return fired.ok;
}

bool Render::awaitFrame(long index, SurfaceReference &surface) {
    const std::string which = "frame " + std::to_string(index + 1) + " (time " + seconds(frameTime(index), 3) + " s)";
    switch (
        session->waitForEventFinished(std::chrono::milliseconds(static_cast<long>(options.timeoutSeconds * 1000)))) {
        case WaitOutcome::finished:
            break;
        case WaitOutcome::interrupted:
            return false;
        case WaitOutcome::stopRequested:
            error = "the composition asked to be stopped while rendering " + which;
            return false;
        case WaitOutcome::exited:
            error = session->explainFailure("the composition ended") + " while rendering " + which;
            return false;
        case WaitOutcome::timedOut:
            error = "the composition didn't finish " + which + " within " + seconds(options.timeoutSeconds, 0) +
                    " seconds (see --timeout)";
            return false;
    }
    bool isEmpty = false;
    if (session->fetchImage(imageOutput, surface, isEmpty, error)) return true;
    if (isEmpty) {
        error = "the composition made no image for " + which;
        if (!options.shaderPath.empty())
            error += ": the shader " + options.shaderPath +
                     " doesn't compile or link (the composition's messages above give the compiler's report)";
        else
            error += " (the composition's messages above may say why)";
    }
    return false;
}

bool Render::writeFrame(long index, const SurfaceReference &surface) {
    if (surface.width != options.width || surface.height != options.height) {
        error = "the composition made a " + std::to_string(surface.width) + "x" + std::to_string(surface.height) +
                " image instead of " + std::to_string(options.width) + "x" + std::to_string(options.height);
        return false;
    }
    if (options.toStandardOutput) {
        if (!readSurfaceFrame(surface.id, surface.width, surface.height, scratch, frame, error)) return false;
        if (!writeRaw(frame, error)) return false;
        ++written;
    } else {
        RgbaFrame png = pngs->spareFrame();
        if (!readSurfaceFrame(surface.id, surface.width, surface.height, scratch, png, error)) return false;
        if (!pngs->add(options.pattern.fileName(index + 1), std::move(png), error)) return false;
    }
    ++rendered;
    return true;
}

bool Render::finishWriting() {
    if (!pngs) return true;
    std::string problem;
    bool ok = pngs->finish(problem);
    written = pngs->written();
    if (!ok && error.empty()) error = problem;
    return ok;
}

void Render::showProgress() {
    if (!terminal.showsProgress() || options.quiet) return;
    Clock::time_point now = Clock::now();
    if (rendered != options.frames && now - lastProgress < std::chrono::milliseconds(100)) return;
    lastProgress = now;
    double elapsed = std::chrono::duration<double>(now - renderStart).count();
    double rate = elapsed > 0 ? rendered / elapsed : 0;
    std::string line = progressBar(rendered, options.frames, 30) + " " + std::to_string(rendered) + "/" +
                       std::to_string(options.frames) + " frames  " + seconds(rate, 1) + " fps";
    if (rate > 0 && rendered < options.frames)
        line += "  " + seconds((options.frames - rendered) / rate, 0) + " s left";
    terminal.setProgress(line);
}

std::string Render::destination() const {
    if (options.toStandardOutput) return "standard output";
    if (written <= 1) return options.pattern.fileName(1);
    return options.pattern.fileName(1) + " ... " + options.pattern.fileName(written);
}

int Render::fail(const std::string &message) {
    terminal.clearProgress();
    session.reset();
    finishWriting();
    terminal.printError(message);
    if (written > 0 && !options.toStandardOutput)
        terminal.printLine("ryn-runner: kept the " + frameCount(written) + " written before (" + destination() + ")");
    return exitFailure;
}

int Render::run() {
    std::string path;
    if (!locateComposition(options.common.composition, path, error)) return fail(error);
    std::string shaderJson;
    if (!options.shaderPath.empty() && !readShader(options.shaderPath, shaderJson, error)) return fail(error);

    Clock::time_point launched = Clock::now();
    // Paused, the composition is set up but its nodes aren't initialised yet: a shader set now is the one the
    // image node compiles when the first unpause initialises it.
    session = Session::start({path, true}, terminal, interrupt, error);
    if (!session) return interrupt.interrupted() ? exitInterrupted : fail(error);
    if (!session->imageOutputName(imageOutput, error)) return fail(error);
    if (!options.depthJson.empty() && !setPort(depthPort, options.depthJson, "--depth")) return fail(error);
    if (!options.speedJson.empty() && !setPort(speedPort, options.speedJson, "--speed")) return fail(error);
    if (!shaderJson.empty() && !setPort(shaderPort, shaderJson, "--shader")) return fail(error);
    Status unpaused = session->control().unpause();
    if (!unpaused) return fail(session->explainFailure(unpaused.error));

    if (!options.toStandardOutput) {
        unsigned cores = std::thread::hardware_concurrency();
        pngs.reset(new PngQueue(cores < 1 ? 1 : cores > 8 ? 8 : cores));
    }
    renderStart = lastProgress = Clock::now();
    SurfaceReference current;
    // Frame i + 1 renders in the composition while frame i is copied and written here, and the inputs of frame i + 2
    // are set meanwhile: a published input set during an event waits for the event's claim on the nodes it feeds,
    // and the next fire carries the value.
    bool ok = setFrameInputs(0) && fireFrame(0) && (options.frames < 2 || setFrameInputs(1)) && awaitFrame(0, current);
    for (long index = 0; ok && index < options.frames; ++index) {
        bool more = index + 1 < options.frames;
        ok = (!more || fireFrame(index + 1)) && (index + 2 >= options.frames || setFrameInputs(index + 2)) &&
             writeFrame(index, current);
        showProgress();
        if (ok && more) ok = awaitFrame(index + 1, current);
        if (interrupt.interrupted()) ok = false;
    }
    if (ok) ok = finishWriting();
    Clock::time_point finished = Clock::now();

    if (interrupt.interrupted()) {
        terminal.clearProgress();
        session.reset();
        finishWriting();
        if (!options.quiet)
            terminal.printLine("ryn-runner: interrupted after " + frameCount(written) +
                               (written > 0 && !options.toStandardOutput ? "; kept " + destination() : ""));
        return exitInterrupted;
    }
    if (!ok) return fail(error);

    terminal.clearProgress();
    ExitStatus ending = session->finish();
    if (!ending.isCleanExit()) return fail("the composition " + Session::describe(ending) + " while stopping");
    if (!options.quiet) {
        double elapsed = std::chrono::duration<double>(finished - renderStart).count();
        double startup = std::chrono::duration<double>(renderStart - launched).count();
        terminal.printLine("ryn-runner: rendered " + frameCount(written) + " of " + std::to_string(options.width) +
                           "x" + std::to_string(options.height) + " in " + seconds(elapsed) + " s (" +
                           seconds(elapsed > 0 ? written / elapsed : 0, 1) + " frames per second; " + seconds(startup) +
                           " s to start the composition) into " + destination());
    }
    return exitSuccess;
}

}  // namespace

int runRender(const std::vector<std::string> &arguments, CommonOptions common) {
    RenderOptions options;
    options.common = common;
    std::string error;
    if (!parseOptions(arguments, options, error)) return usageError("render", error);
    if (options.common.help) return printUsage("render");
    InterruptWatch interrupt;
    Terminal terminal(!options.quiet);
    return Render(options, terminal, interrupt).run();
}

}  // namespace ryn::cli
