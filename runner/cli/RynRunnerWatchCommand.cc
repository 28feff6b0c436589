// `ryn-runner watch`: the composition's telemetry, one message a line, while the runner fires its time input at a
// steady rate (an idle composition has nothing to report).
#include <stdio.h>

#include <chrono>

#include "RynRunnerCommands.h"
#include "RynRunnerSession.h"
#include "RynRunnerTelemetryText.h"

namespace ryn::cli {

namespace {

using Clock = std::chrono::steady_clock;

// Filled by parseOptions. `fps` is how often the time input fires, and 0 means it never fires.
// `width` and `height` go out only with the first firing.
struct WatchOptions {
    CommonOptions common;
    bool events = false;
    bool all = false;
    std::vector<std::string> ports;
    double fps = 1;
    int width = 640;
    int height = 480;
    double duration = 0;  ///< 0: until Ctrl-C
};

// Common options are tried first. The two flags refuse an inline value, and every other option
// takes a value. On failure the function returns at once with `error` set, and the options read so
// far stay in place.
bool parseOptions(const std::vector<std::string> &list, WatchOptions &options, std::string &error) {
    Arguments arguments(list);
    while (arguments.next()) {
        // A common option that is malformed is still consumed, but it leaves its reason in
        // `arguments.error`.
        if (takeCommonOption(arguments, options.common)) {
            error = arguments.error;
            if (!error.empty()) return false;
            continue;
        }
        if (!arguments.isOption()) {
            error = "unexpected argument '" + arguments.current() + "'";
            return false;
        }
        if (arguments.is("--events") || arguments.is("--all")) {
            (arguments.is("--all") ? options.all : options.events) = true;
            if (!arguments.hasInlineValue()) continue;
            error = "option " + arguments.name() + " takes no value";
            return false;
        }
        bool known =
            arguments.is("--port") || arguments.is("--fps") || arguments.is("--size") || arguments.is("--duration");
        if (!known) {
            error = "unknown option '" + arguments.current() + "'";
            return false;
        }
        const std::string option = arguments.name();
        std::string value;
        if (!arguments.value(value)) {
            error = arguments.error;
            return false;
        }
        bool ok = true;
        if (option == "--port") {
            // The only check is that a colon is present, so "Node:port" passes without being
            // looked up.
            ok = value.find(':') != std::string::npos;
            if (!ok) error = "'" + value + "' is no port identifier: give NODE:PORT (like ChangeSpeed:speed)";
            options.ports.push_back(value);
        } else if (option == "--fps") {
            // Both ends are allowed: 0 disables firing, and 2000 parses but fails the range, which
            // yields the range message.
            ok = parseReal(value, options.fps, error) && options.fps >= 0 && options.fps <= 1000;
            if (!ok && error.empty()) error = "--fps must be from 0 to 1000";
        } else if (option == "--size") {
            ok = parseSize(value, options.width, options.height, error);
        } else {
            // Must be strictly above 0. The default 0 means run until interrupted.
            ok = parseReal(value, options.duration, error) && options.duration > 0;
            if (!ok && error.empty()) error = "--duration must be above 0";
        }
        if (!ok) return false;
    }
    return true;
}

/// Subscribes as asked; false with `error` set on failure.
bool subscribe(Session &session, const WatchOptions &options, Terminal &terminal, std::string &error) {
    // Subscribes in a fixed order (all, then events, then each port) and stops at the first
    // failure. Starting from ok lets the port loop run even when neither flag was given.
    ControlClient &control = session.control();
    Status status;
    status.ok = true;
    if (options.all) status = control.subscribeAll("");
    if (status && options.events) status = control.subscribeEvents("");
    for (const std::string &port : options.ports) {
        if (!status) break;
        Result<Text> summary = control.subscribeInputPortData("", port);
        // A port with no current value only triggers a warning; one with a value prints "NODE:PORT
        // = summary" before any telemetry line.
        status = summary;
        if (summary && !summary.value)
            terminal.printLine("ryn-runner: warning: the composition has no value at " + port +
                               " (no such port, or it carries only events); watching it anyway");
        else if (summary)
            printf("%s = %s\n", port.c_str(), readableSummary(*summary.value).c_str());
    }
    if (!status) error = session.explainFailure(status.error);
    return status.ok;
}

}  // namespace

int runWatch(const std::vector<std::string> &arguments, CommonOptions common) {
    WatchOptions options;
    options.common = common;
    std::string error;
    // Help is checked only after parsing succeeds, so a bad option is reported even together with
    // --help.
    if (!parseOptions(arguments, options, error)) return usageError("watch", error);
    if (options.common.help) return printUsage("watch");

    InterruptWatch interrupt;
    Terminal terminal(false);
    int status = exitFailure;
    std::unique_ptr<Session> session = startCommandSession(options.common, false, terminal, interrupt, status);
    if (!session) return status;
    if (!subscribe(*session, options, terminal, error)) {
        session.reset();
        terminal.printError(error);
        return exitFailure;
    }
    // Sends the port summaries out now, since stdout may be a pipe that only flushes when its
    // buffer fills.
    fflush(stdout);

    const Clock::time_point started = Clock::now();
    // For example, fps 30 gives a period of about 33.3 ms. fps 0 gives the largest duration,
    // though the loop also checks fps itself.
    const Clock::duration period =
        options.fps > 0 ? std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1 / options.fps))
                        : Clock::duration::max();
    // Equal to `started`, so the first firing happens on the first pass.
    Clock::time_point nextFire = started;
    bool eventPending = false;  // a fired event hasn't finished yet: firing more would only pile them up
    bool firstEvent = true;
    status = exitSuccess;
    for (;;) {
        Clock::time_point now = Clock::now();
        double elapsed = std::chrono::duration<double>(now - started).count();
        // The duration counts from the start of the loop, not from the first event.
        if (interrupt.interrupted() || (options.duration > 0 && elapsed >= options.duration)) break;
        if (options.fps > 0 && now >= nextFire) {
            nextFire += period;
            // Keeps a steady cadence but skips missed slots instead of firing a burst. With a
            // period of 33 ms, a deadline of 0 and now at 100 ms, the deadline becomes 33, which
            // is still behind, so it resets to 133.
            if (nextFire < now) nextFire = now + period;
            // While an event is still pending, this slot passes and nothing is fired for it.
            if (!eventPending) {
                // std::to_string writes six decimals, for example 1.5 s becomes "1.500000".
                std::vector<std::pair<std::string, std::string>> values = {{"time", std::to_string(elapsed)}};
                std::vector<std::string> names = {"time"};
                if (firstEvent) {
                    values.push_back({"width", std::to_string(options.width)});
                    values.push_back({"height", std::to_string(options.height)});
                    names = {"time", "width", "height"};
                }
                Status fired = session->control().setPublishedInputValues(values);
                // Firing happens only after the values were set; either failure ends the watch.
                if (fired) fired = session->control().firePublishedInputs(names);
                if (!fired) {
                    error = session->explainFailure(fired.error);
                    status = exitFailure;
                    break;
                }
                eventPending = true;
                firstEvent = false;
            }
        }
        // Waits at most 100 ms, so interruption and the duration are checked at least ten times a
        // second. When an event could be fired, the wait is shortened to the next deadline.
        auto wait = std::chrono::milliseconds(100);
        if (options.fps > 0 && !eventPending)
            wait = std::min(wait, std::chrono::duration_cast<std::chrono::milliseconds>(nextFire - now));
        std::optional<TelemetryMessage> message =
            session->telemetry().receive(std::max(wait, std::chrono::milliseconds(0)));
        if (message) {
            if (message->is(TelemetryKind::EventFinished)) eventPending = false;
            // Stats messages are printed only with --all; any other kind is printed.
            if (message->type != static_cast<int>(TelemetryKind::Stats) || options.all) {
                // Timestamps count from the start, using the time the message was received.
                double at = std::chrono::duration<double>(message->receivedAt - started).count();
                printf("%s\n", describeTelemetry(*message, at).c_str());
                fflush(stdout);
            }
            // A stop request still ends with success, unless finishing the session reports an
            // unclean exit.
            if (message->is(TelemetryKind::StopRequested)) {
                terminal.printLine("ryn-runner: the composition asked to be stopped");
                break;
            }
        } else if (session->hasExited()) {
            error = session->explainFailure("the composition ended");
            status = exitFailure;
            break;
        }
    }
    ExitStatus ending = session->finish();
    // An unclean ending replaces success only; an earlier error is kept as the one reported.
    if (status == exitSuccess && !ending.isCleanExit()) {
        error = "the composition " + Session::describe(ending) + " while stopping";
        status = exitFailure;
    }
    if (status != exitSuccess) terminal.printError(error);
    return status;
}

}  // namespace ryn::cli
