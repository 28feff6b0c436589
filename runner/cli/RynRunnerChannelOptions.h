/**
 * The channel inputs of `ryn-runner render`: what feeds iChannel0 ... iChannel3 and how the shader samples it.
 *
 *   --channelN FILE | keyboard     a PNG or JPEG picture, or Shadertoy's keyboard texture (a file named
 *                                   "keyboard" is given as ./keyboard)
 *   --channelN-cube FILE           a cube map: one cross picture, or the option six times for the faces
 *                                   +x, -x, +y, -y, +z, -z in that order
 *   --channelN-filter nearest|linear|mipmap   (default mipmap; the keyboard's nearest)
 *   --channelN-wrap clamp|repeat              (default repeat; the keyboard's clamp)
 *   --channelN-flip yes|no                    (default yes: the picture appears upright)
 *
 * Each option takes its value whole, so file names may hold any character, ':' and ',' too.
 */
#pragma once

#include <array>
#include <string>
#include <vector>

namespace ryn::cli {

enum class ChannelFilter { nearest, linear, mipmap };
enum class ChannelWrap { clamp, repeat };

/// One channel as the command line gives it.
struct ChannelOptions {
    enum class Source { none, picture, keyboard, cube };
    Source source = Source::none;
    std::string path;                    ///< the picture's file
    std::vector<std::string> cubeFiles;  ///< one cross picture, or six faces
    ChannelFilter filter = ChannelFilter::mipmap;
    ChannelWrap wrap = ChannelWrap::repeat;
    bool flip = true;
    bool filterGiven = false;
    bool wrapGiven = false;
    bool flipGiven = false;
};

constexpr int channelCount = 4;
using ChannelList = std::array<ChannelOptions, channelCount>;

/// Whether `name` (an option without its value, "--channel2-wrap") is one of the channel options.
bool isChannelOption(const std::string &name);

/// Reads one channel option and its value into `channels`; false with `error` set when the value is wrong or the
/// channel already has another source.
bool parseChannelOption(const std::string &name, const std::string &value, ChannelList &channels, std::string &error);

/// Checks the channels once the whole command line is read (options that apply to no source, a cube map of the
/// wrong number of files) and applies the keyboard's defaults; false with `error` set.
bool finishChannelOptions(ChannelList &channels, std::string &error);

/// "filter":"mipmap" ... : the members of a channel image's interprocess JSON that say how it is sampled.
std::string samplingJsonMembers(const ChannelOptions &channel);

}  // namespace ryn::cli
