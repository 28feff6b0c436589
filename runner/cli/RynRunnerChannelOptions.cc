/*
 * Reads the --channelN options into a fixed array of four ChannelOptions, one parseChannelOption
 * call per option. finishChannelOptions runs once after the whole command line has been read: it
 * rejects sampling settings that have no input and cube maps with the wrong number of files, and
 * it fills in the keyboard's defaults. A channel's source is fixed by its first source option, and
 * only -cube may be repeated. The *Given flags record which settings came from the command line.
 * samplingJsonMembers turns the final filter and wrap into JSON members.
 */
#include "RynRunnerChannelOptions.h"

namespace ryn::cli {

namespace {

const char *const prefix = "--channel";

/// The channel number and the option's suffix ("" for the source, "-wrap", ...); false for no channel option.
bool splitName(const std::string &name, int &number, std::string &suffix) {
    const size_t length = std::char_traits<char>::length(prefix);
    // At least one character must follow "--channel", so "--channel" alone is not a channel
    // option.
    if (name.compare(0, length, prefix) != 0 || name.size() <= length) return false;
    const char digit = name[length];
    // Only one digit from 0 to channelCount-1 is read; "--channel12" reads channel 1 with the
    // suffix "2", which the check below rejects.
    if (digit < '0' || digit >= '0' + channelCount) return false;
    number = digit - '0';
    suffix = name.substr(length + 1);
    return suffix.empty() || suffix == "-cube" || suffix == "-filter" || suffix == "-wrap" || suffix == "-flip";
}

/// A second source for a channel is an error: only one thing can feed it.
bool takeSource(ChannelOptions &channel, ChannelOptions::Source source, const std::string &name, std::string &error) {
    // A different source already set is an error, e.g. "--channel0 a.png" followed by "--channel0
    // keyboard".
    if (channel.source != ChannelOptions::Source::none && channel.source != source) {
        error = name + ": the channel already has another input";
        return false;
    }
    // The same source twice is an error, except for cube, which repeats to collect its faces.
    if (source != ChannelOptions::Source::cube && channel.source == source) {
        error = name + " is given twice";
        return false;
    }
    channel.source = source;
    return true;
}

}  // namespace

bool isChannelOption(const std::string &name) {
    int number = 0;
    std::string suffix;
    return splitName(name, number, suffix);
}

bool parseChannelOption(const std::string &name, const std::string &value, ChannelList &channels, std::string &error) {
    int number = 0;
    std::string suffix;
    if (!splitName(name, number, suffix)) {
        error = "unknown option '" + name + "'";
        return false;
    }
    // splitName has limited number to 0..3, so this index stays inside the array.
    ChannelOptions &channel = channels[static_cast<size_t>(number)];
    if (suffix.empty() || suffix == "-cube") {
        if (value.empty()) {
            error = name + " needs a file";
            return false;
        }
        if (suffix == "-cube") {
            if (!takeSource(channel, ChannelOptions::Source::cube, name, error)) return false;
            // The count is checked after pushing, so the seventh file is rejected here; too few
            // files are caught by finishChannelOptions.
            channel.cubeFiles.push_back(value);
            if (channel.cubeFiles.size() <= 6) return true;
            error = name + " is given more than six times (six faces, or once for a cross picture)";
            return false;
        }
        // Only the exact value "keyboard" selects the keyboard texture, and its path stays empty.
        const bool keyboard = value == "keyboard";
        if (!takeSource(channel, keyboard ? ChannelOptions::Source::keyboard : ChannelOptions::Source::picture, name,
                        error))
            return false;
        if (!keyboard) channel.path = value;
        return true;
    }
    if (suffix == "-filter") {
        if (value == "nearest")
            channel.filter = ChannelFilter::nearest;
        else if (value == "linear")
            channel.filter = ChannelFilter::linear;
        else if (value == "mipmap")
            channel.filter = ChannelFilter::mipmap;
        else {
            error = name + " must be nearest, linear or mipmap, not '" + value + "'";
            return false;
        }
        // Without this flag, finishChannelOptions would replace an explicit keyboard filter with
        // nearest and could not report a filter given without an input.
        channel.filterGiven = true;
        return true;
    }
    if (suffix == "-wrap") {
        if (value == "clamp")
            channel.wrap = ChannelWrap::clamp;
        else if (value == "repeat")
            channel.wrap = ChannelWrap::repeat;
        else {
            error = name + " must be clamp or repeat, not '" + value + "'";
            return false;
        }
        channel.wrapGiven = true;
        return true;
    }
    // -flip
    if (value == "yes" || value == "true" || value == "1")
        channel.flip = true;
    else if (value == "no" || value == "false" || value == "0")
        channel.flip = false;
    else {
        // An empty value also lands here, as it does for -filter and -wrap.
        error = name + " must be yes or no, not '" + value + "'";
        return false;
    }
    channel.flipGiven = true;
    return true;
}

bool finishChannelOptions(ChannelList &channels, std::string &error) {
    for (size_t number = 0; number < channels.size(); ++number) {
        ChannelOptions &channel = channels[number];
        // For example "--channel2", which prefixes the error messages.
        const std::string option = prefix + std::to_string(number);
        if (channel.source == ChannelOptions::Source::none) {
            if (channel.filterGiven || channel.wrapGiven || channel.flipGiven) {
                error = option + "-filter, -wrap and -flip need an input: give " + option + " FILE too";
                return false;
            }
            continue;
        }
        // Counts above six were already stopped during parsing, so this catches 0 and 2 to 5
        // files, e.g. "not 2 files".
        if (channel.source == ChannelOptions::Source::cube && channel.cubeFiles.size() != 1 &&
            channel.cubeFiles.size() != 6) {
            error = option + "-cube takes one cross picture or six faces (+x, -x, +y, -y, +z, -z), not " +
                    std::to_string(channel.cubeFiles.size()) + " files";
            return false;
        }
        // Nearest and clamp apply only where the user gave no value, so "--channel0-filter linear"
        // with the keyboard keeps linear.
        if (channel.source == ChannelOptions::Source::keyboard) {
            // Shadertoy samples the keyboard texel by texel.
            if (!channel.filterGiven) channel.filter = ChannelFilter::nearest;
            if (!channel.wrapGiven) channel.wrap = ChannelWrap::clamp;
        }
    }
    return true;
}

std::string samplingJsonMembers(const ChannelOptions &channel) {
    const char *filter = channel.filter == ChannelFilter::nearest  ? "nearest"
                         : channel.filter == ChannelFilter::linear ? "linear"
                                                                   : "mipmap";
    const char *wrap = channel.wrap == ChannelWrap::clamp ? "clamp" : "repeat";
    // The defaults give "\"filter\": \"mipmap\", \"wrapMode\": \"repeat\"", with no braces and no
    // surrounding commas, for the caller to place inside an object.
    return std::string("\"filter\": \"") + filter + "\", \"wrapMode\": \"" + wrap + "\"";
}

}  // namespace ryn::cli
