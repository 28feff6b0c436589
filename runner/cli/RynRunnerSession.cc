/*
 * Runs one composition process for the runner and talks to it. start() sweeps stale shared memory
 * once, launches the process with its output piped through the forwarder, waits in short slices
 * for the first heartbeat and then slows the heartbeat; any failure on the way returns no session.
 * The call helpers drain pending telemetry before each control call, so reported errors are
 * printed and a stop request is noted first. finish() stops the process if needed, at most once,
 * and the destructor calls it. A published image output arrives as JSON naming a shared surface
 * and its size, which parseInterprocessImage() turns into a reference.
 */
#include "RynRunnerSession.h"

#include <json-c/json.h>
#include <poll.h>
#include <string.h>

#include <algorithm>
#include <mutex>

#include "RynIoSurfaceSweep.h"

namespace ryn::cli {

namespace {

using namespace std::chrono_literals;

/// How long a composition may take to come up (its first heartbeat) before the runner gives up.
const std::chrono::seconds startTimeout(20);
/// Waits are cut into slices this long, so that Ctrl-C and a dying composition are noticed promptly.
const std::chrono::milliseconds slice(100);

/// The integer member `key` of `object` when it lies from `minimum` to `maximum`.
bool integerMember(json_object *object, const char *key, int64_t minimum, int64_t maximum, int64_t &value) {
    json_object *member = nullptr;
    // Only a JSON integer is accepted: a double or a numeric string for the same key fails.
    if (!json_object_object_get_ex(object, key, &member) || !json_object_is_type(member, json_type_int)) return false;
    value = json_object_get_int64(member);
    return value >= minimum && value <= maximum;
}

/// Whether `descriptor` (not -1) has something to read.
bool isReadable(int descriptor) {
    if (descriptor < 0) return false;
    struct pollfd item = {descriptor, POLLIN, 0};
    return poll(&item, 1, 0) > 0 && (item.revents & POLLIN);
}

}  // namespace

bool parseInterprocessImage(const Text &json, SurfaceReference &reference, bool &isEmpty, std::string &error) {
    // No image at all is not an error: false is returned with `isEmpty` set and `error` left
    // untouched.
    isEmpty = !json || *json == "null" || json->empty();
    if (isEmpty) return false;
    json_object *object = json_tokener_parse(json->c_str());
    int64_t id = 0, wide = 0, high = 0;
    // The id's range lets the cast to uint32_t below keep its value, and sizes up to 65535 keep
    // width × height × 4 well within a size_t.
    bool ok = object && json_object_is_type(object, json_type_object) &&
              integerMember(object, "ioSurface", 1, UINT32_MAX, id) &&
              integerMember(object, "pixelsWide", 1, 65535, wide) &&
              integerMember(object, "pixelsHigh", 1, 65535, high);
    // Released before `ok` is acted on, so neither path leaks the parsed object.
    json_object_put(object);
    if (!ok) {
        error = "the composition's image isn't a shared surface the runner can read: " + *json;
        return false;
    }
    reference.id = static_cast<uint32_t>(id);
    reference.width = static_cast<int>(wide);
    reference.height = static_cast<int>(high);
    return true;
}

std::unique_ptr<Session> Session::start(const SessionOptions &options, Terminal &terminal,
                                        const InterruptWatch &interrupt, std::string &error) {
    // Shared memory that killed compositions left behind goes before this run adds its own; once per runner.
    static std::once_flag swept;
    std::call_once(swept, [] { RynIoSurface_sweepOrphanedSegments(); });
    std::unique_ptr<Session> session(new Session(terminal, interrupt));
    // The forwarder opens first because its write end becomes the composition's standard output
    // and error.
    if (!session->forwarder.open(error)) return nullptr;
    LaunchOptions launch;
    launch.executable = options.executable;
    launch.startPaused = options.startPaused;
    // Said either way, so that a value in the runner's own environment can't choose for it.
    launch.extraEnvironment.push_back(std::string("RYN_SURFACE_PIXEL_FORMAT=") + (options.surfaceBits == 32 ? "rgba32f"
                                                                                  : options.surfaceBits == 16 ? "rgba16"
                                                                                  : options.uprightEightBit
                                                                                      ? "rgba8-upright"
                                                                                      : "bgra8"));
    launch.extraArguments = options.extraArguments;
    launch.standardOutputDescriptor = session->forwarder.writeDescriptor();
    launch.standardErrorDescriptor = session->forwarder.writeDescriptor();
    launch.ownProcessGroup = true;
    std::string problem;
    session->process = CompositionProcess::launch(launch, &problem);
    session->forwarder.start(terminal);
    if (!session->process) {
        error = "couldn't start the composition: " + problem;
        return nullptr;
    }

    session->subscriber = session->process->subscribeToTelemetry();
    // A publisher drops what it sends before the subscription reaches it: the first heartbeat shows it has.
    auto deadline = std::chrono::steady_clock::now() + startTimeout;
    // Waiting in slices of `slice` lets Ctrl-C, an early exit and the 20-second deadline each be
    // checked about ten times a second.
    while (!session->subscriber->waitUntilConnected(slice)) {
        if (interrupt.interrupted()) {
            // An interrupt returns no session with an empty error, unlike every failure here.
            error.clear();
            return nullptr;
        }
        if (session->process->hasExited()) {
            // finish() reaps the process, so its exit status or signal can be described.
            error = "the composition failed to start: it " + describe(session->finish());
            return nullptr;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            error = "the composition didn't come up within " + std::to_string(startTimeout.count()) + " seconds";
            return nullptr;
        }
    }
    // The heartbeat starts at one a millisecond; a runner that doesn't need it fast slows it down.
    Status reduced = session->control().reduceHeartbeat();
    if (!reduced) {
        error = "the composition failed to start: " + session->explainFailure(reduced.error);
        return nullptr;
    }
    return session;
}

Session::~Session() {
    finish();
}

ExitStatus Session::finish() {
    // `ending` keeps the first result, so later calls, including the destructor's, return it
    // without stopping anything again.
    if (finished) return ending;
    finished = true;
    bool stopped = false;
    if (process) {
        // A zero wait only asks whether the process has already ended; only a process still
        // running gets stopped, with up to 5 seconds to go.
        std::optional<ExitStatus> ended = process->waitForExit(0ms);
        if (!ended) {
            // What a composition says while it stops cleanly (its closing diagnostics) is no news to the user.
            forwarder.holdBack();
            stopped = true;
        }
        ending = ended ? *ended : process->stop(std::chrono::seconds(5));
    }
    subscriber.reset();
    // Its last lines come before whatever the runner says next.
    std::vector<std::string> closingLines = forwarder.finish(2s);
    // Held-back lines are shown only when a stop the runner made didn't end cleanly; a composition
    // that ended by itself had its output forwarded already.
    if (stopped && !ending.isCleanExit())
        for (const std::string &line : closingLines)
            terminal.printLine(line);
    return ending;
}

std::string Session::describe(const ExitStatus &status) {
    if (status.exited) return "exited with status " + std::to_string(status.code);
    // strsignal may give null for an unknown signal, in which case only the number is shown.
    const char *name = strsignal(status.signal);
    return "was killed by signal " + std::to_string(status.signal) + (name ? std::string(" (") + name + ")" : "");
}

std::string Session::explainFailure(const std::string &callError) {
    // A call fails at once when the process ends; reaping it may take a moment longer.
    std::optional<ExitStatus> ended = process->waitForExit(500ms);
    if (ended) return "the composition " + describe(*ended);
    return callError;
}

void Session::note(const TelemetryMessage &message) {
    if (message.is(TelemetryKind::Error))
        terminal.printLine("ryn-runner: the composition reports: " + message.errorMessage.value_or(""));
    else if (message.is(TelemetryKind::StopRequested))
        stopRequested = true;
}

void Session::drainTelemetry() {
    // Zero-timeout receives never block: the loop ends at the first moment nothing is pending.
    while (std::optional<TelemetryMessage> message = subscriber->receive(0ms))
        note(*message);
}

Status Session::fire(const std::vector<std::string> &names) {
    drainTelemetry();
    return control().firePublishedInputs(names);
}

Result<Text> Session::fetchAndFire(const std::string &output,
                                   const std::vector<std::pair<std::string, std::string>> &values) {
    drainTelemetry();
    return control().getPublishedOutputValueAndFire(output, true, values);
}

Status Session::fireTrigger(const std::string &port) {
    drainTelemetry();
    return control().fireTriggerPort("", port);
}

Session::CallLimits::CallLimits(Session &session, std::chrono::steady_clock::time_point deadline, int cancelDescriptor)
    : control(session.control()) {
    // The limits hold only for this object's lifetime: the destructor clears the deadline and
    // cancel descriptors so later calls are unbounded again.
    control.setReplyDeadline(deadline);
    std::vector<int> cancel = {session.interrupt.descriptor()};
    // The interrupt's descriptor is always watched; the caller's extra one only when it is a real
    // descriptor.
    if (cancelDescriptor >= 0) cancel.push_back(cancelDescriptor);
    control.setCancelDescriptors(std::move(cancel));
}

Session::CallLimits::~CallLimits() {
    control.setReplyDeadline(std::nullopt);
    control.setCancelDescriptors({});
}

WaitOutcome Session::waitForEventFinished(std::chrono::milliseconds timeout) {
    return waitForEventFinished(std::chrono::steady_clock::now() + timeout, -1);
}

WaitOutcome Session::waitForEventFinished(std::chrono::steady_clock::time_point deadline, int cancelDescriptor) {
    for (;;) {
        if (interrupt.interrupted() || isReadable(cancelDescriptor)) return WaitOutcome::interrupted;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Each receive waits at most one slice and never a negative time: with 250 ms left it
        // waits 100, 100, 50, then 0 once the deadline has passed.
        std::optional<TelemetryMessage> message = subscriber->receive(std::clamp(left, 0ms, slice));
        if (message) {
            note(*message);
            if (message->is(TelemetryKind::EventFinished)) return WaitOutcome::finished;
            // `stopRequested` stays set once noted, so after a stop request any message other than
            // EventFinished ends the wait.
            if (stopRequested) return WaitOutcome::stopRequested;
            continue;
        }
        // Exit is checked only after an empty receive, so messages sent before the process died
        // are read first.
        if (process->hasExited()) return WaitOutcome::exited;
        // A timeout is reported only after one last receive at zero wait past the deadline.
        if (left <= 0ms) return WaitOutcome::timedOut;
    }
}

bool Session::imageOutputName(std::string &name, std::string &error) {
    Result<std::vector<Text>> names = control().getPublishedOutputNames();
    Result<std::vector<Text>> types = control().getPublishedOutputTypes();
    if (!names || !types) {
        error = explainFailure(!names ? names.error : types.error);
        return false;
    }
    // Names and types are paired by index and the first RynImage output wins; a null name is
    // skipped even when its type matches.
    for (size_t i = 0; i < names.value.size() && i < types.value.size(); ++i)
        if (names.value[i] && types.value[i] == std::string("RynImage")) {
            name = *names.value[i];
            return true;
        }
    error = "the composition publishes no image output";
    return false;
}

bool Session::fetchImage(const std::string &name, SurfaceReference &reference, bool &isEmpty, std::string &error) {
    // Reset first, so a failed call can't leave an earlier call's true behind.
    isEmpty = false;
    Result<Text> value = control().getPublishedOutputValue(name, true);
    if (!value) {
        error = explainFailure(value.error);
        return false;
    }
    return parseInterprocessImage(value.value, reference, isEmpty, error);
}

}  // namespace ryn::cli
