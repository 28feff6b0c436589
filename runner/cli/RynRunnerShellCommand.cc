// `ryn-runner shell`: line commands on standard input that drive a running composition, typed at a prompt or read
// from a script.
#include <errno.h>
#include <json-c/json.h>
#include <poll.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <memory>
#include <sstream>

#include "RynRunnerChannelSurfaces.h"
#include "RynRunnerCommands.h"
#include "RynRunnerOutputFile.h"
#include "RynRunnerPixels.h"
#include "RynRunnerPngWriter.h"
#include "RynRunnerSession.h"
#include "RynRunnerUsage.h"

namespace ryn::cli {

namespace {

/// How long `fire` waits for the event it started.
const std::chrono::seconds eventTimeout(60);

std::string trim(const std::string &text) {
    size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

/// Whether `text` is one complete JSON value (and nothing more).
bool isJson(const std::string &text) {
    json_tokener *tokener = json_tokener_new();
    // Strips spaces, tabs and carriage returns from both ends, so lines of a script saved with
    // CRLF endings read the same; an all-blank text becomes empty.
    json_object *value = json_tokener_parse_ex(tokener, text.c_str(), static_cast<int>(text.size()) + 1);
    // Whatever follows the parsed value must be blank: "1 2" parses 1, leaves " 2" and is refused.
    // The parse end is clamped to the size because it may count the terminating NUL.
    bool complete = value && json_tokener_get_error(tokener) == json_tokener_success &&
                    trim(text.substr(std::min(json_tokener_get_parse_end(tokener), text.size()))).empty();
    json_object_put(value);
    json_tokener_free(tokener);
    return complete;
}

bool contains(const std::vector<std::string> &list, const std::string &item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// "a, b, c" for {a, b, c}; empty for an empty list, which error messages then show as nothing.
std::string joined(const std::vector<std::string> &list) {
    std::string text;
    for (const std::string &item : list)
        text += (text.empty() ? "" : ", ") + item;
    return text;
}

// Runs the line loop: run() learns the published names once, then each line goes through
// readLine(), execute() and one command method, which reports failure by setting `error` and
// returning false. The name lists are not refreshed while the shell runs.
class Shell {
public:
    // Interactive when standard input is a terminal: only then is a prompt shown, and otherwise
    // errors name their line number.
    Shell(Session &session, Terminal &terminal, InterruptWatch &interrupt)
        : session(session), terminal(terminal), interrupt(interrupt), interactive(isatty(STDIN_FILENO)) {}

    int run();

private:
    /// Reads the next line into `line`; false at the end of the input or on Ctrl-C.
    bool readLine(std::string &line);
    /// Carries out one command; false, with `error` set, when it failed. Sets `done` for stop.
    bool execute(const std::string &line, bool &done);
    bool set(const std::string &name, const std::string &json);
    bool fire(const std::vector<std::string> &names);
    bool get(const std::string &name);
    /// Prints the size of the published image `name`, or null.
    bool getImage(const std::string &name);
    bool save(const std::string &path);
    /// `channel N [filter=F] [wrap=W] [flip=yes|no] FILE|keyboard`: the rest of the line after the options is the
    /// file, so its name may hold spaces, ':' and ','.
    bool channel(const std::string &arguments);
    /// Failed calls: the composition may have ended.
    bool failed(const Status &status) {
        error = session.explainFailure(status.error);
        return false;
    }

    Session &session;
    Terminal &terminal;
    InterruptWatch &interrupt;
    const bool interactive;
    std::vector<std::string> inputs;
    std::vector<std::string> outputs;
    // Empty when the composition publishes no image; get then treats every name as a plain value
    // and save refuses.
    std::string imageOutput;
    std::string pending;  ///< what was read past the last line
    // Set once a read returns end of input or an error; no read follows, and what is left in
    // `pending` is handed out as a last line.
    bool atEnd = false;
    std::string error;
    /// Each channel's picture, held until another replaces it or the shell ends.
    std::array<std::unique_ptr<ChannelSurfaces>, channelCount> channels;
};

// Serves lines out of `pending`, reading more only when it holds no newline: with pending holding
// fire, a newline and get x, and the input at its end, calls return fire, then get x (a last line
// without a newline), then false.
bool Shell::readLine(std::string &line) {
    for (;;) {
        size_t newline = pending.find('\n');
        if (newline != std::string::npos) {
            line = pending.substr(0, newline);
            pending.erase(0, newline + 1);
            return true;
        }
        if (atEnd) {
            line.swap(pending);
            pending.clear();
            return !line.empty();
        }
        // Waits on the interrupt descriptor as well as standard input, so Ctrl-C wakes a blocked
        // wait.
        struct pollfd descriptors[2] = {{STDIN_FILENO, POLLIN, 0}, {interrupt.descriptor(), POLLIN, 0}};
        int ready = poll(descriptors, 2, -1);
        // Ctrl-C ends reading whatever poll reported, even with input ready.
        if (interrupt.interrupted()) return false;
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return false;
        char buffer[4096];
        // Takes up to one buffer at a time, which may hold several lines or part of one; the rest
        // waits in `pending`.
        ssize_t count = read(STDIN_FILENO, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        // Zero bytes (end of input) or a read error other than EINTR ends the input.
        if (count <= 0)
            atEnd = true;
        else
            pending.append(buffer, static_cast<size_t>(count));
    }
}

// Three cases in order: the value must parse as JSON (set title hello is refused, set title
// "hello" is not), then a published input is set directly, then a name with ':' is taken as
// NODE:PORT.
bool Shell::set(const std::string &name, const std::string &json) {
    if (json.empty() || !isJson(json)) {
        error = "'" + json + "' is not a JSON value (texts need quotes: set NAME \"text\")";
        return false;
    }
    if (contains(inputs, name)) {
        Status set = session.control().setPublishedInputValues({{name, json}});
        // Success returns true; a failure returns false through failed(), which says whether the
        // composition has ended.
        return set || failed(set);
    }
    if (name.find(':') == std::string::npos) {
        error = "no published input '" + name + "' (the inputs are " + joined(inputs) + "; a port is NODE:PORT)";
        return false;
    }
    // The port's value is read first: a null value means no such port or one that carries only
    // events, which is reported instead of being set.
    Result<Text> current = session.control().getInputPortValue("", name);
    if (!current) return failed(current);
    if (!current.value) {
        error = "the composition has no port " + name + " that holds a value";
        return false;
    }
    Status set = session.control().setPortValue("", name, json);
    return set || failed(set);
}

bool Shell::fire(const std::vector<std::string> &names) {
    // Either one trigger port (a single name with ':') or published inputs, each of which must be
    // known; fire a Node:port is refused because the mixed name is no input, and fire with no
    // names fires an event carrying no inputs.
    bool trigger = names.size() == 1 && names[0].find(':') != std::string::npos;
    for (const std::string &name : names)
        if (!trigger && !contains(inputs, name)) {
            error = "no published input '" + name + "' to fire (the inputs are " + joined(inputs) +
                    "; a trigger port NODE:PORT is fired on its own)";
            return false;
        }
    Status fired = trigger ? session.fireTrigger(names[0]) : session.fire(names);
    if (!fired) return failed(fired);
    // Blocks up to eventTimeout (60 s) for this event to finish; every outcome but finished
    // becomes an error message.
    switch (session.waitForEventFinished(eventTimeout)) {
        case WaitOutcome::finished:
            return true;
        case WaitOutcome::interrupted:
            error = "interrupted";
            return false;
        case WaitOutcome::stopRequested:
            error = "the composition asked to be stopped";
            return false;
        case WaitOutcome::exited:
            error = session.explainFailure("the composition ended");
            return false;
        case WaitOutcome::timedOut:
            // The hint names the port only when a trigger was fired.
            error = "the event didn't finish within " + std::to_string(eventTimeout.count()) + " seconds" +
                    (trigger ? " (is " + names[0] + " a trigger port?)" : "");
            return false;
    }
    // Reached only for a value outside WaitOutcome's members.
    return false;
}

// Lookup order: the image output first, answered by getImage(), then published outputs, published
// inputs and lastly NODE:PORT; a name that is both an output and an input reads the output.
bool Shell::get(const std::string &name) {
    Result<Text> value;
    if (name == imageOutput) return getImage(name);
    if (contains(outputs, name))
        value = session.control().getPublishedOutputValue(name);
    else if (contains(inputs, name))
        value = session.control().getPublishedInputValue(name);
    else if (name.find(':') != std::string::npos)
        value = session.control().getInputPortValue("", name);
    else {
        error = "no published input or output '" + name + "' (they are " + joined(inputs) + ", " + joined(outputs) +
                "; a port is NODE:PORT)";
        return false;
    }
    if (!value) return failed(value);
    // A successful call can still carry no value.
    if (!value.value) {
        error = name + " has no value (no such port, or it carries only events)";
        return false;
    }
    // Answers go to standard output, flushed at once so a script reading the pipe sees each before
    // the next command; errors go to standard error through the terminal.
    printf("%s\n", value.value->c_str());
    fflush(stdout);
    return true;
}

bool Shell::getImage(const std::string &name) {
    // An image's plain JSON names memory of the composition's process: its size is what a person can use.
    SurfaceReference surface;
    bool isEmpty = false;
    // No image (isEmpty) is an answer, printed as null, rather than an error; any other failure
    // keeps the message fetchImage() put in `error`.
    if (!session.fetchImage(name, surface, isEmpty, error) && !isEmpty) return false;
    if (!isEmpty) signalSurface(surface.id);
    // A 640 by 480 image prints {"pixelsWide":640,"pixelsHigh":480}.
    printf("%s\n", isEmpty ? "null"
                           : ("{\"pixelsWide\":" + std::to_string(surface.width) +
                              ",\"pixelsHigh\":" + std::to_string(surface.height) + "}")
                                 .c_str());
    fflush(stdout);
    return true;
}

// Checks that need no round trip come first (a file name, an image output, the target file), then
// the image is fetched, its pixels read from the surface and written as PNG.
bool Shell::save(const std::string &path) {
    if (path.empty()) {
        error = "save needs a file name: save FILE.png";
        return false;
    }
    if (imageOutput.empty()) {
        error = "the composition publishes no image to save";
        return false;
    }
    // Refused before the image is fetched; checked again when the file replaces what is there.
    if (!checkOutputTarget(path, error)) return false;
    SurfaceReference surface;
    bool isEmpty = false;
    if (!session.fetchImage(imageOutput, surface, isEmpty, error)) {
        // No image yet is an error here, unlike for get.
        if (isEmpty) error = "there is no image yet: fire an event first (fire time width height)";
        return false;
    }
    std::vector<uint8_t> scratch;
    RgbaFrame frame;
    return readSurfaceFrame(surface.id, surface.width, surface.height, scratch, frame, error) &&
           writePng(path, frame, error);
}

// Options are leading key=value words with key filter, wrap or flip; the first other word starts
// the file. A word is an option only when more follows, so channel 0 filter=x takes filter=x as
// the file. For channel 1 filter=linear my pic.png, the settings hold --channel1-filter with
// linear and the file is my pic.png.
bool Shell::channel(const std::string &arguments) {
    const std::string usage = "channel N [filter=F] [wrap=W] [flip=yes|no] FILE|keyboard";
    std::string rest = arguments;
    const size_t space = rest.find(' ');
    const std::string number = rest.substr(0, space);
    // One digit below channelCount, followed by a space: channel 0 alone, with no file, is
    // refused.
    if (number.size() != 1 || number[0] < '0' || number[0] >= '0' + channelCount || space == std::string::npos) {
        error = "channel needs a channel number (0 to 3) and a file: " + usage;
        return false;
    }
    rest = trim(rest.substr(space + 1));
    ChannelList list;
    const std::string option = "--channel" + number;
    std::vector<std::pair<std::string, std::string>> settings;
    for (;;) {
        const size_t end = rest.find(' ');
        const std::string word = rest.substr(0, end);
        const size_t equals = word.find('=');
        const std::string key = word.substr(0, equals);
        if (end == std::string::npos || equals == std::string::npos ||
            (key != "filter" && key != "wrap" && key != "flip"))
            break;
        settings.push_back({option + "-" + key, word.substr(equals + 1)});
        rest = trim(rest.substr(end + 1));
    }
    // The file and settings go through the command line's own option parser as --channelN and
    // --channelN-KEY, then finishChannelOptions() completes the list.
    if (!parseChannelOption(option, rest, list, error)) return false;
    for (const auto &setting : settings)
        if (!parseChannelOption(setting.first, setting.second, list, error)) return false;
    if (!finishChannelOptions(list, error)) return false;
    auto surfaces = std::make_unique<ChannelSurfaces>();
    std::vector<std::string> notes;
    if (!surfaces->load(list, notes, error)) return false;
    for (const std::string &note : notes)
        terminal.printLine("ryn-runner: " + note);
    // Each port is set in turn; when one fails, ports set before it keep their values, and the
    // channel's previous surfaces stay held since the slot is replaced only below.
    for (const ChannelPortValue &value : surfaces->portValues()) {
        Status status = session.control().setPortValue("", value.port, value.json);
        if (!status) return failed(status);
    }
    // The composition copied the picture when the port was set: the one before can go.
    channels[static_cast<size_t>(number[0] - '0')] = std::move(surfaces);
    return true;
}

bool Shell::execute(const std::string &line, bool &done) {
    // The first word picks the command; the rest of the line, trimmed, is its arguments. Blank
    // lines and words starting with '#' are comments and succeed.
    std::istringstream words(line);
    std::string command;
    words >> command;
    std::string rest;
    std::getline(words, rest);
    rest = trim(rest);
    if (command.empty() || command[0] == '#') return true;
    if (command == "set") {
        std::istringstream parts(rest);
        std::string name;
        parts >> name;
        std::string json;
        // Everything after the name is the JSON, spaces included: set point {"x": 1, "y": 2}.
        std::getline(parts, json);
        if (name.empty()) {
            error = "set needs a name and a JSON value: set NAME JSON";
            return false;
        }
        return set(name, trim(json));
    }
    if (command == "fire") {
        std::vector<std::string> names;
        std::istringstream parts(rest);
        for (std::string name; parts >> name;)
            names.push_back(name);
        return fire(names);
    }
    if (command == "get") {
        if (rest.empty() || rest.find(' ') != std::string::npos) {
            error = "get needs one name: get NAME";
            return false;
        }
        return get(rest);
    }
    if (command == "save") return save(rest);
    if (command == "channel") return channel(rest);
    if (command == "pause" || command == "unpause") {
        Status status = command == "pause" ? session.control().pause() : session.control().unpause();
        return status || failed(status);
    }
    if (command == "stop" || command == "quit" || command == "exit") {
        // Only ends the loop; runShell() stops the composition through Session::finish().
        done = true;
        return true;
    }
    if (command == "help") {
        fputs(shellCommandsHelp, stdout);
        fflush(stdout);
        return true;
    }
    error = "unknown command '" + command + "' (help lists them)";
    return false;
}

int Shell::run() {
    // Published names are fetched once; a failure there ends the shell before any line is read.
    Result<std::vector<Text>> inputNames = session.control().getPublishedInputNames();
    Result<std::vector<Text>> outputNames = session.control().getPublishedOutputNames();
    if (!inputNames || !outputNames) {
        terminal.printError(session.explainFailure(!inputNames ? inputNames.error : outputNames.error));
        return exitFailure;
    }
    // Null names are skipped.
    for (const Text &name : inputNames.value)
        if (name) inputs.push_back(*name);
    for (const Text &name : outputNames.value)
        if (name) outputs.push_back(*name);
    std::string ignored;
    // Its error is ignored: save reports when imageOutput is empty.
    session.imageOutputName(imageOutput, ignored);

    int status = exitSuccess;
    long lineNumber = 0;
    // A failing line sets the exit status but the loop goes on, so a script runs to its end; in a
    // script, errors name the line, counting blank and comment lines.
    for (;;) {
        if (interactive) terminal.printPrompt("ryn> ");
        std::string line;
        if (!readLine(line)) break;
        ++lineNumber;
        bool done = false;
        error.clear();
        if (!execute(line, done)) {
            status = exitFailure;
            terminal.printError(interactive ? error : "line " + std::to_string(lineNumber) + ": " + error);
        }
        // After each command, stop, Ctrl-C, the composition's exit or its stop request end the
        // loop; the last two count as failure.
        if (done || interrupt.interrupted()) break;
        if (session.hasExited() || session.stopWasRequested()) {
            terminal.printError(session.stopWasRequested() ? "the composition asked to be stopped"
                                                           : session.explainFailure("the composition ended"));
            status = exitFailure;
            break;
        }
    }
    // Ends the prompt line left open after end of input.
    if (interactive && !interrupt.interrupted()) terminal.printLine("");
    // Ctrl-C outranks any other status.
    return interrupt.interrupted() ? exitInterrupted : status;
}

}  // namespace

int runShell(const std::vector<std::string> &list, CommonOptions common) {
    int status = readCommonOptionsOnly("shell", list, common);
    // Non-negative means the options were handled or refused, and the command ends with that
    // status.
    if (status >= 0) return status;

    InterruptWatch interrupt;
    Terminal terminal(false);
    std::unique_ptr<Session> session = startCommandSession(common, false, terminal, interrupt, status);
    if (!session) return status;
    status = Shell(*session, terminal, interrupt).run();
    // Stops the composition; an unclean ending counts as a failure unless Ctrl-C ended the shell
    // or the composition asked to stop, as in "the composition was killed by signal 9 (Killed)
    // while stopping".
    ExitStatus ending = session->finish();
    if (status != exitInterrupted && !ending.isCleanExit() && !session->stopWasRequested()) {
        terminal.printError("the composition " + Session::describe(ending) + " while stopping");
        status = exitFailure;
    }
    return status;
}

}  // namespace ryn::cli
