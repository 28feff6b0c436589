/*
 * Drives the live preview from a single loop. run() takes page requests, file changes and compiler
 * messages, fires frames into a ring of composition sessions (jobs) and collects them in the order
 * fired. Each finished surface is copied out and submitted to the encoder. Frames are fired only
 * while a page has room, counted from the last number the encoder handed back. A program change
 * restarts every job through startComposition(), which swaps the new sessions in only once all of
 * them have started. noteLogLine() shares the message list through messagesMutex and wakes the
 * loop with the doorbell.
 */
#include "RynRunnerServePreview.h"

#include <json-c/json.h>
#include <poll.h>

#include <algorithm>

#include "RynRunnerCommands.h"
#include "RynRunnerCompositionPath.h"
#include "RynRunnerRenderOptions.h"
#include "RynRunnerServeMessages.h"

namespace ryn::cli {

namespace {

using namespace std::chrono_literals;

const char *const depthPort = "ImageWithShadertoy:colorDepth";
const char *const shaderPort = "ImageWithShadertoy:fragmentShader";
/// The ports a page may set directly, besides what its controls set.
const char *const settablePorts[] = {"ChangeSpeed:speed", "ImageWithShadertoy:colorDepth"};

/// How long a frame may take before the preview gives up on the composition.
const std::chrono::seconds frameTimeout(60);
/// How often the pages hear the state (frame rate, values).
const std::chrono::milliseconds stateInterval(250);
/// How long a changed file must stay quiet before it is read (an editor may write it in several steps).
const std::chrono::milliseconds settleTime(40);
/// The most compiler messages kept for one program.
const size_t maximumMessages = 200;

/// The text a JSON string value holds; empty for anything else.
std::string stringValue(const std::string &json) {
    // json_tokener_parse gives null for text that isn't JSON, and json_object_put accepts null, so
    // that case simply returns an empty string.
    json_object *parsed = json_tokener_parse(json.c_str());
    std::string text;
    if (parsed && json_object_is_type(parsed, json_type_string))
        text.assign(json_object_get_string(parsed), static_cast<size_t>(json_object_get_string_len(parsed)));
    json_object_put(parsed);
    return text;
}

/// `text` as a JSON string.
std::string jsonString(const std::string &text) {
    json_object *string = json_object_new_string_len(text.data(), static_cast<int>(text.size()));
    // Quotes and escapes a page's program text so it can be set on the shader port as a JSON
    // string value.
    std::string json = json_object_to_json_string_ext(string, JSON_C_TO_STRING_PLAIN | JSON_C_TO_STRING_NOSLASHESCAPE);
    json_object_put(string);
    return json;
}

// Searches the depth's JSON text by name: a text containing 8bpc gives 8, one containing 32bpc
// gives 32, and anything else, empty included, gives 16.
int depthOf(const std::string &json) {
    if (json.find("8bpc") != std::string::npos) return 8;
    if (json.find("32bpc") != std::string::npos) return 32;
    return 16;
}

}  // namespace

// anchorWall starts here, but setUp() resets it once the compositions run, so the preview's clock
// reads 0 when the first frame can be fired.
Preview::Preview(const ServeOptions &options, const PreviewServices &services)
    : options(options), services(services), anchorWall(Clock::now()), width(options.width), height(options.height) {}

void Preview::noteLogLine(const std::string &line) {
    CompilerMessage message;
    // Log lines that hold no compiler message are ignored.
    if (!parseCompilerMessage(line, message)) return;
    {
        std::lock_guard<std::mutex> lock(messagesMutex);
        // Every composition side by side compiles the program and reports the same messages: once is enough.
        for (const CompilerMessage &known : messages)
            if (known.line == message.line && known.kind == message.kind && known.text == message.text) return;
        // Beyond maximumMessages further messages are dropped, and the list is not marked changed.
        if (messages.size() >= maximumMessages) return;
        messages.push_back(message);
        messagesChanged = true;
    }
    // Rung after the lock is released; the loop's poll wakes, and run() sees messagesChanged and
    // publishes the new list.
    services.doorbell->ring();
}

Preview::~Preview() {
    std::string ignored;
    finish(ignored);
}

bool Preview::finish(std::string &error) {
    return stopJobs(jobs, error);
}

// Finishes every job's session and empties the list. An ending the session asked for, or one that
// follows Ctrl-C, counts as clean. Only the first unexpected ending sets `error`.
bool Preview::stopJobs(std::vector<Job> &stopping, std::string &error) {
    bool clean = true;
    for (Job &job : stopping) {
        if (!job.session) continue;
        ExitStatus ending = job.session->finish();
        const bool asked = job.session->stopWasRequested();
        job.session.reset();
        if (ending.isCleanExit() || asked || services.interrupt->interrupted() || !clean) continue;
        error = "the composition " + Session::describe(ending) + " while stopping";
        clean = false;
    }
    stopping.clear();
    return clean;
}

// Stops at the first job that refuses, so the jobs before it already hold the new value and the
// ones after still hold the old one.
bool Preview::setPortEverywhere(const std::string &port, const std::string &json, std::string &error) {
    for (Job &job : jobs)
        if (!setPort(*job.session, port, json, error)) return false;
    return true;
}

bool Preview::setPort(Session &on, const std::string &port, const std::string &json, std::string &error) {
    Status set = on.control().setPortValue("", port, json);
    if (!set) error = on.explainFailure(set.error);
    return set.ok;
}

// Starts options.jobs new sessions while the old ones keep running. If any start or port fails, it
// returns false and `jobs` stays unchanged.
bool Preview::startComposition(std::string &error) {
    {
        // Messages from now on are the new composition's.
        std::lock_guard<std::mutex> lock(messagesMutex);
        messages.clear();
        messagesChanged = true;
    }
    // One session per job; option parsing limits the count to 1 through 8.
    std::vector<Job> started(static_cast<size_t>(options.jobs));
    std::string output;
    for (Job &job : started) {
        // Paused, the composition is set up but its nodes aren't initialised yet: the program set now is the one
        // the image node builds when the unpause initialises it.
        job.session = Session::start({executable, true}, *services.terminal, *services.interrupt, error);
        if (!job.session || !job.session->imageOutputName(output, error)) return false;
        Session &session = *job.session;
        // An empty programJson leaves the composition's own program in place.
        if (!programJson.empty() && !setPort(session, shaderPort, programJson, error)) return false;
        for (const auto &port : portValues)
            if (!setPort(session, port.first, port.second, error)) return false;
        if (channels)
            for (const ChannelPortValue &value : channels->portValues())
                if (!setPort(session, value.port, value.json, error)) return false;
        Status unpaused = session.control().unpause();
        if (!unpaused) {
            error = session.explainFailure(unpaused.error);
            return false;
        }
    }
    // Frames the old compositions had on their way go with them.
    std::string ignored;
    // The old sessions are stopped only after every new one is running, so a failed restart leaves
    // the preview showing what it showed.
    stopJobs(jobs, ignored);
    // Pending frames name old jobs by index, so they must be dropped with them.
    pending.clear();
    jobs = std::move(started);
    imageOutput = output;
    // dirty makes one frame due even while paused, and broken is cleared so the new program gets a
    // chance.
    dirty = true;
    broken = false;
    programStatus = "pending";
    return true;
}

// If the restart fails, programJson goes back to the value the running jobs still use; text and
// source change only on success.
bool Preview::setProgram(const std::string &json, const std::string &text, const std::string &source,
                         std::string &error) {
    const std::string previous = programJson;
    programJson = json;
    if (!startComposition(error)) {
        programJson = previous;
        return false;
    }
    programText = text;
    programSource = source;
    return true;
}

bool Preview::loadChannels(std::string &error) {
    auto loaded = std::make_unique<ChannelSurfaces>();
    std::vector<std::string> notes;
    // The new surfaces load beside the current ones, so a failure here keeps the old pictures in
    // use.
    if (!loaded->load(options.channels, notes, error)) return false;
    if (!options.quiet)
        for (const std::string &note : notes)
            services.terminal->printLine("ryn-runner: " + note);
    for (const ChannelPortValue &value : loaded->portValues())
        if (!setPortEverywhere(value.port, value.json, error)) return false;
    // The composition copied the pictures when the ports were set: the ones before can go.
    channels = std::move(loaded);
    dirty = true;
    broken = false;
    return true;
}

bool Preview::setUp(std::string &error) {
    // Program and channel values must be known before startComposition(), which sets them while
    // the sessions are paused; the watch starts before the compositions, so a save during start-up
    // is still seen.
    if (!locateComposition(options.common.composition, executable, error)) return false;
    if (!options.depthJson.empty()) {
        portValues[depthPort] = options.depthJson;
        depthBits = depthOf(options.depthJson);
    }
    std::string text;
    if (!options.shaderPath.empty()) {
        if (!readShaderJson(options.shaderPath, programJson, error)) return false;
        text = stringValue(programJson);
        programSource = "file";
    }
    if (!loadChannels(error)) return false;
    std::vector<std::string> files = watchedFiles(options);
    if (!files.empty() && !watcher.watch(files, error)) return false;
    if (!startComposition(error)) return false;
    if (options.shaderPath.empty()) {
        // With no shader file, the program text, and the depth unless one was given, are read back
        // from the first composition's own ports.
        Result<Text> current = jobs[0].session->control().getInputPortValue("", shaderPort);
        if (current && current.value) text = stringValue(*current.value);
        Result<Text> depth = jobs[0].session->control().getInputPortValue("", depthPort);
        if (options.depthJson.empty() && depth && depth.value) depthBits = depthOf(*depth.value);
    }
    programText = text;
    anchorWall = Clock::now();
    return true;
}

double Preview::currentTime() const {
    // Playing, the time is anchorTime plus the wall time since anchorWall scaled by speed:
    // anchored at 2 s, 1.5 s later at speed 2 it reads 5 s.
    if (!playing) return anchorTime;
    return anchorTime + std::chrono::duration<double>(Clock::now() - anchorWall).count() * speed;
}

void Preview::notice(const std::string &text) {
    noticeText = text;
    // The number rises with every notice, so the same text repeated still reaches the pages as
    // new.
    ++noticeNumber;
    if (!options.quiet) services.terminal->printLine("ryn-runner: " + text);
    // Makes the loop send the state on its next pass instead of waiting out stateInterval.
    nextState = Clock::now();
}

void Preview::apply(const PageRequest &request) {
    using Kind = PageRequest::Kind;
    std::string error;
    switch (request.kind) {
        case Kind::play:
            // Resuming moves the wall anchor to now, so the paused stretch isn't counted;
            // anchorTime already holds the time at which play stopped.
            if (!playing) anchorWall = Clock::now();
            playing = true;
            break;
        case Kind::pause:
            // The current time is frozen into the anchor before playing turns false, after which
            // currentTime() stops advancing.
            anchorTime = currentTime();
            playing = false;
            break;
        case Kind::time:
            anchorTime = request.number;
            anchorWall = Clock::now();
            break;
        case Kind::speed:
            // The anchors are moved to now before the speed changes, so the new speed applies only
            // from here and the time does not jump.
            anchorTime = currentTime();
            anchorWall = Clock::now();
            speed = request.number;
            break;
        case Kind::size:
            width = request.width;
            height = request.height;
            for (Job &job : jobs)
                job.sizeChanged = true;
            break;
        case Kind::depth:
            if (!setPortEverywhere(depthPort, request.text, error))
                return notice("couldn't change the depth: " + error);
            portValues[depthPort] = request.text;
            depthBits = depthOf(request.text);
            break;
        case Kind::port: {
            bool settable = std::any_of(std::begin(settablePorts), std::end(settablePorts),
                                        [&](const char *port) { return request.name == port; });
            // Only the ports in settablePorts may be set by a page.
            if (!settable) return notice("the page can't set " + request.name);
            if (!setPortEverywhere(request.name, request.text, error))
                return notice("couldn't set " + request.name + ": " + error);
            portValues[request.name] = request.text;
            if (request.name == depthPort) depthBits = depthOf(request.text);
            break;
        }
        case Kind::program: {
            if (!setProgram(jsonString(request.text), request.text, "page", error))
                return notice("couldn't set the program: " + error);
            publishProgram();
            break;
        }
        // Does nothing itself, but still falls through to the steps below.
        case Kind::acknowledge:
            break;
    }
    // Every accepted request makes a frame due even while paused, clears a compile failure and
    // sends the state on the next pass.
    dirty = true;
    broken = false;
    nextState = Clock::now();
}

void Preview::takeRequests() {
    PageRequest request;
    while (services.requests->pop(request))
        apply(request);
}

void Preview::takeFileChanges() {
    std::set<std::string> changed = watcher.takeChanges();
    if (!changed.empty()) {
        changedFiles.insert(changed.begin(), changed.end());
        lastChange = Clock::now();
    }
    // Files are read only after they have been quiet for settleTime: a burst of events ending at t
    // is read at t + 40 ms or later.
    if (changedFiles.empty() || Clock::now() - lastChange < settleTime) return;
    bool channelChanged = false;
    for (const std::string &path : changedFiles) {
        // Any watched path other than the shader is a channel picture; those are all reloaded
        // once, after the loop.
        if (path != options.shaderPath) {
            channelChanged = true;
            continue;
        }
        std::string json, error;
        if (!readShaderJson(path, json, error)) {
            // Kept as it was; the next save tries again.
            fileProblem = error;
            publishProgram();
            notice(error);
            continue;
        }
        fileProblem.clear();
        const std::string text = stringValue(json);
        // A save that leaves the program text unchanged does not restart the compositions.
        if (text == programText && programSource == "file") continue;
        if (!setProgram(json, text, "file", error)) {
            notice("couldn't set the program: " + error);
            continue;
        }
        if (!options.quiet) services.terminal->printLine("ryn-runner: " + path + " changed: rebuilding the program");
        publishProgram();
    }
    changedFiles.clear();
    std::string error;
    if (channelChanged && !loadChannels(error)) notice("couldn't reload the channel pictures: " + error);
}

// `collected` counts a frame already taken from the compositions but not yet submitted: 0 from
// run(), 1 from collectFrame().
bool Preview::canFireAfter(long collected) const {
    // Nothing after Ctrl-C: a call it cancels fires nothing, so the room would stay and a caller would ask for ever.
    if (broken || !(playing || dirty) || pending.size() >= jobs.size() || services.interrupt->interrupted())
        return false;
    // Frames fired and not yet handed to the encoder will use a page's room first.
    return services.viewers->wantsFrame(lastRendered + collected + static_cast<long>(pending.size()));
}

bool Preview::fireFrame() {
    // The jobs take turns, so the frames come back in the order they were fired.
    const size_t number = pending.empty() ? nextJob : (pending.back().job + 1) % jobs.size();
    Job &job = jobs[number];
    Session &session = *job.session;
    PendingFrame frame;
    frame.job = number;
    frame.started = Clock::now();
    frame.time = currentTime();
    frame.deadline = frame.started + frameTimeout;
    std::vector<std::pair<std::string, std::string>> values = {{"time", realJson(frame.time)}};
    std::vector<std::string> names = {"time"};
    // Width and height pass through nodes that let a value through only when it changes: a composition's first
    // event, and the first after a change, carry them along with the time.
    if (job.sizeChanged) {
        values.push_back({"width", std::to_string(width)});
        values.push_back({"height", std::to_string(height)});
        names = {"time", "width", "height"};
    }
    // Bounds both the value setting and the firing by this frame's deadline.
    Session::CallLimits limits(session, frame.deadline);
    Status set = session.control().setPublishedInputValues(values);
    if (set) set = session.fire(names);
    if (!set) {
        if (set.cancelled) return true;  // Ctrl-C: run() ends
        failure = session.explainFailure(set.error);
        return false;
    }
    pending.push_back(frame);
    nextJob = (number + 1) % jobs.size();
    job.sizeChanged = false;
    dirty = false;
    return true;
}

bool Preview::collectFrame() {
    // Copied before pop_front, which would leave a reference dangling.
    const PendingFrame frameOnItsWay = pending.front();
    pending.pop_front();
    Session &session = *jobs[frameOnItsWay.job].session;
    switch (session.waitForEventFinished(frameOnItsWay.deadline, -1)) {
        case WaitOutcome::finished:
            break;
        case WaitOutcome::interrupted:
            // Ctrl-C returns true and leaves the ending to run()'s interrupt check.
            return true;
        case WaitOutcome::stopRequested:
            failure = "the composition asked to be stopped";
            return false;
        case WaitOutcome::exited:
            failure = session.explainFailure("the composition ended");
            return false;
        case WaitOutcome::timedOut:
            failure =
                "the composition didn't finish a frame within " + std::to_string(frameTimeout.count()) + " seconds";
            return false;
    }
    SurfaceReference surface;
    bool isEmpty = false;
    std::string error;
    bool fetched;
    {
        Session::CallLimits limits(session, frameOnItsWay.deadline);
        fetched = session.fetchImage(imageOutput, surface, isEmpty, error);
    }
    if (!fetched) {
        // An empty image means the program didn't compile, which is not a failure of the preview
        // itself.
        if (!isEmpty) {
            failure = error;
            return false;
        }
        // No image: the program doesn't compile. The pages keep the last frame; nothing more until a change.
        broken = true;
        if (programStatus != "failed") {
            programStatus = "failed";
            publishProgram();
        }
        return true;
    }
    // The composition renders the next frame while this one is copied out, if a page will take one more.
    while (playing && canFireAfter(1))
        if (!fireFrame()) {
            signalSurface(surface.id);
            return false;
        }
    if (!copySurfacePixels(surface.id, surface.width, surface.height, frame, error)) {
        failure = error;
        return false;
    }
    // The encoder's number becomes lastRendered, from which canFireAfter() measures each page's
    // room.
    lastRendered = services.encoder->submit(frame, frameOnItsWay.time);
    if (programStatus != "ok") {
        programStatus = "ok";
        publishProgram();
    }
    const Clock::time_point finished = Clock::now();
    // Measured from firing to the end of the copy, so it shows a frame's latency, not the frame
    // rate.
    lastFrameMilliseconds = std::chrono::duration<double, std::milli>(finished - frameOnItsWay.started).count();
    frameTimes.push_back(finished);
    // Only finish times within the last second stay, so the deque's size is the frames per second.
    while (!frameTimes.empty() && finished - frameTimes.front() > 1s)
        frameTimes.pop_front();
    return true;
}

void Preview::publishState() {
    Session &session = *jobs[0].session;
    PreviewState state;
    state.playing = playing;
    state.time = currentTime();
    state.speed = speed;
    state.width = width;
    state.height = height;
    state.depth = depthBits;
    // With no frame in the last second the rate reads 0 rather than a stale count.
    const bool recent = !frameTimes.empty() && Clock::now() - frameTimes.back() < 1s;
    state.framesPerSecond = recent ? static_cast<int>(frameTimes.size()) : 0;
    state.frameMilliseconds = lastFrameMilliseconds;
    state.viewers = services.viewers->count();
    Result<std::vector<Text>> names = session.control().getPublishedInputNames();
    if (names)
        for (const Text &name : names.value) {
            if (!name) continue;
            Result<Text> value = session.control().getPublishedInputValue(*name);
            // An input whose value can't be read is sent as null.
            state.inputs.push_back({*name, value && value.value ? *value.value : "null"});
        }
    for (const char *port : settablePorts) {
        Result<Text> value = session.control().getInputPortValue("", port);
        if (value && value.value) state.ports.push_back({port, *value.value});
    }
    state.notice = noticeText;
    state.noticeNumber = noticeNumber;
    services.viewers->publishState(stateMessage(state));
    nextState = Clock::now() + stateInterval;
}

void Preview::publishProgram() {
    ProgramReport report;
    report.source = programSource;
    report.path = options.shaderPath;
    report.text = programText;
    report.status = programStatus;
    report.fileProblem = fileProblem;
    {
        std::lock_guard<std::mutex> lock(messagesMutex);
        report.messages = messages;
        // Cleared under the lock together with the copy, so a message noted after this point sets
        // the flag again and is published on the next pass.
        messagesChanged = false;
    }
    services.viewers->publishProgram(programMessage(report));
}

int Preview::run() {
    // Sent before the loop starts, so the pages have a program and a state from the outset.
    publishProgram();
    publishState();
    for (;;) {
        if (services.interrupt->interrupted()) return exitInterrupted;
        // Cleared before the work it announces, so a ring during this pass still wakes the next
        // poll.
        services.doorbell->clear();
        takeRequests();
        takeFileChanges();
        bool changedMessages;
        {
            std::lock_guard<std::mutex> lock(messagesMutex);
            changedMessages = messagesChanged;
        }
        if (changedMessages) publishProgram();
        // A job that has exited or asked to stop ends the whole preview; the first reason found is
        // the one kept.
        for (Job &job : jobs)
            if (failure.empty() && (job.session->hasExited() || job.session->stopWasRequested()))
                failure = job.session->stopWasRequested() ? "the composition asked to be stopped"
                                                          : job.session->explainFailure("the composition ended");
        if (!failure.empty()) break;
        if (Clock::now() >= nextState) publishState();
        // A frame only when a page can take it: with nobody watching, or everybody behind, nothing is rendered.
        if (canFireAfter(0)) {
            // After a fire the loop returns here, so frames keep firing while room allows before
            // any is collected.
            if (!fireFrame()) break;
            continue;
        }
        // Collecting blocks on the oldest frame in flight, up to that frame's deadline.
        if (!pending.empty()) {
            if (!collectFrame()) break;
            continue;
        }
        auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(nextState - Clock::now());
        // While changed files settle, the loop wakes in time to read them.
        if (!changedFiles.empty()) wait = std::min(wait, settleTime);
        struct pollfd descriptors[3] = {{services.interrupt->descriptor(), POLLIN, 0},
                                        {services.doorbell->descriptor(), POLLIN, 0},
                                        {watcher.descriptor(), POLLIN, 0}};
        // The watcher's descriptor is polled only once watch() has opened it; the wait is clamped
        // between 1 and 250 ms.
        poll(descriptors, watcher.descriptor() >= 0 ? 3 : 2, static_cast<int>(std::clamp(wait, 1ms, 250ms).count()));
    }
    // After Ctrl-C the interrupted exit wins over any failure message.
    if (services.interrupt->interrupted()) return exitInterrupted;
    services.terminal->printError(failure);
    return exitFailure;
}

}  // namespace ryn::cli
