/**
 * The options of `ryn-runner render`, read from its command line and checked, and the shader file it reads.
 */
#pragma once

#include <string>
#include <vector>

#include "RynRunnerChannelOptions.h"
#include "RynRunnerCommands.h"
#include "RynRunnerOutputPattern.h"
#include "RynRunnerPngEncoder.h"
#include "RynRunnerVideoSettings.h"

namespace ryn::cli {

/// What `ryn-runner render` was asked to do.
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
    double timeoutSeconds = 300;  ///< bounds each frame as a whole (docs/runner.md)
    bool quiet = false;
    long jobs = 0;  ///< compositions rendering side by side; unless --jobs says, defaultJobs() of the size
    bool hasJobs = false;

    // --frame-range N:M renders a part of the animation: frames N to M - 1. Times, iFrame and file numbers stay
    // the whole animation's, so parts rendered apart are the frames of one render. Once read, `frames` counts the
    // frames this run renders and `firstFrame` is the animation's number of the first.
    bool hasFrameRange = false;
    long rangeStart = 0;
    long rangeEnd = -1;   ///< -1: to the animation's end ("N:")
    long firstFrame = 0;  ///< counting from 0; the file number is one more

    // --gpu: which EGL device the compositions render on.
    std::string gpu;  ///< empty: the composition's default; "list": list the devices and render nothing; else a number

    ChannelList channels;  ///< what feeds iChannel0 ... iChannel3

    /// A video file (--out NAME.mp4 and the like): its container, --codec and --quality; the container is none for
    /// PNG files and raw frames. `out` is then the file's name as it is, not a pattern.
    VideoSettings video;
    bool hasCodec = false;
    bool hasQuality = false;

    /// --bits: 8 or 16 bits a channel in PNG files and raw frames (16: the composition hands over 16-bit surfaces);
    /// 32 for float channels in EXR files.
    int bits = 8;
    /// --out NAME.exr (a pattern, as for PNG files): OpenEXR files, half (float with --bits 32), from float surfaces.
    bool toExr = false;
    /// --png-compression: 0 (stored, largest), 1 (the fast compressor), 2 to 12 (smaller, slower); PNG files only.
    int pngCompression = pngDefaultCompression;
    bool hasPngCompression = false;

    /// The bits a channel of the surfaces the composition hands its frames over in: 8, 16, or 32 (float) for EXR.
    int surfaceBits() const { return toExr ? 32 : bits; }
};

/// The compositions a render of `width` × `height` frames uses unless --jobs says.
long defaultJobs(int width, int height);

/// Reads the command line into `options` (which holds the defaults); false with `error` set when it is wrong.
bool parseRenderOptions(const std::vector<std::string> &arguments, RenderOptions &options, std::string &error);

/// The shader file's text as a JSON string; false with `error` set when it can't be read or isn't text.
bool readShaderJson(const std::string &path, std::string &json, std::string &error);

/// The JSON text of a number, exactly.
std::string realJson(double value);

}  // namespace ryn::cli
