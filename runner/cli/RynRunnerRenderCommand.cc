// `ryn-runner render`: frames of the composition at chosen times, written as PNG files, a video file or raw RGBA to
// standard output, in order.
//
// Several compositions (jobs) render side by side, frame k on job k mod J, each driven by a thread of its own: while
// one waits for its round trips, another renders. A job pipelines its own frames: one round trip hands frame k over
// and fires frame k + J (its time set), then the driver puts frame k into the job's slot: raw frames as the shared
// surface itself (which the composition keeps out of reuse until the runner signals it), which the main thread writes
// out as it is; frames for files copied out of it. The main thread takes the frames from the slots in order and
// writes them.
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

#include "RynLog.h"
#include "RynRunnerChannelSurfaces.h"
#include "RynRunnerCommands.h"
#include "RynRunnerCompositionPath.h"
#include "RynRunnerExrWriter.h"
#include "RynRunnerFrameTargets.h"
#include "RynRunnerGpuList.h"
#include "RynRunnerPixels.h"
#include "RynRunnerPngQueue.h"
#include "RynRunnerPngWriter.h"
#include "RynRunnerRenderOptions.h"
#include "RynRunnerSession.h"
#include "RynRunnerStopSignal.h"
#include "RynRunnerVideoQueue.h"

namespace ryn::cli {

namespace {

using Clock = std::chrono::steady_clock;

const char *const speedPort = "ChangeSpeed:speed";
const char *const depthPort = "ImageWithShadertoy:colorDepth";
const char *const shaderPort = "ImageWithShadertoy:fragmentShader";
// With these the image node numbers frame N of the render N and times it 1/FPS after the one before, whichever
// composition (--jobs) renders it: it tells the frames apart by their time.
const char *const frameRatePort = "ImageWithShadertoy:frameRate";
const char *const firstFrameTimePort = "ImageWithShadertoy:firstFrameTime";

/// What a failed write to standard output with `number` (errno) means.
std::string standardOutputError(int number) {
    return number == EPIPE ? "standard output was closed: the program reading the frames has ended"
                           : std::string("couldn't write to standard output: ") + strerror(number);
}

/// Writes all of `frame` to standard output; false with `error` set when it can't, or on Ctrl-C while the reader
/// doesn't read.
bool writeRaw(const RgbaFrame &frame, const InterruptWatch &interrupt, std::string &error) {
    const uint8_t *bytes = frame.pixels.data();
    size_t left = frame.pixels.size();
    while (left > 0) {
        ssize_t written = write(STDOUT_FILENO, bytes, left);
        if (written < 0 && errno == EINTR && !interrupt.interrupted()) continue;
        if (written <= 0) {
            error = standardOutputError(errno);
            return false;
        }
        bytes += written;
        left -= static_cast<size_t>(written);
    }
    return true;
}

/// Writes the pixels of an upright surface to standard output as they are; false with `error` set as writeRaw.
bool writeRawSurface(RynIoSurfaceRef surface, const InterruptWatch &interrupt, std::string &error) {
    uint64_t offset = 0;
    for (;;) {
        const ssize_t written = RynIoSurface_writePixels(surface, offset, STDOUT_FILENO);
        if (written == 0) return true;
        if (written < 0 && errno == EINTR && !interrupt.interrupted()) continue;
        if (written < 0) {
            error = errno == ENODATA ? "the shared surface " + std::to_string(RynIoSurface_getId(surface)) +
                                           " ended before its pixels did"
                                     : standardOutputError(errno);
            return false;
        }
        offset += static_cast<uint64_t>(written);
    }
}

std::string frameCount(long count) {
    return std::to_string(count) + (count == 1 ? " frame" : " frames");
}

std::string seconds(double value, int decimals = 2) {
    char text[32];
    snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

/// Sets a port. `option` names what asked for it, and the composition must have the port; with a null `option` a
/// composition without it is left as it is. False with `error` set on failure.
bool setPort(Session &session, const char *port, const std::string &json, const char *option, std::string &error) {
    Result<Text> current = session.control().getInputPortValue("", port);
    if (!current) {
        error = session.explainFailure(current.error);
        return false;
    }
    if (!current.value) {
        if (!option) return true;
        error = std::string("the composition has no port ") + port + ", so " + option + " can't be applied";
        return false;
    }
    Status set = session.control().setPortValue("", port, json);
    if (!set) error = session.explainFailure(set.error);
    return set.ok;
}

/// One render: the compositions, the frames on their way and what to say at the end.
class Render {
public:
    Render(const RenderOptions &options, Terminal &terminal, InterruptWatch &interrupt)
        : options(options), terminal(terminal), interrupt(interrupt) {}

    int run();

private:
    /// A composition and the thread that drives it.
    struct Job {
        std::unique_ptr<Session> session;
        std::thread driver;
        long ready = -1;      ///< the frame waiting in `frame`, -1 for none; guarded by `mutex`
        RgbaFrame frame;      ///< written by the driver while `ready` is -1, by the main thread while it isn't
        HeldSurface surface;  ///< instead of `frame`, a frame written out as it is; owned like `frame`
        bool separateRequests = false;  ///< the driver's: its composition predates the one-round-trip exchange
        std::vector<uint8_t> scratch;   ///< the driver's
    };

    /// Starts a composition paused, applies the settings and unpauses it; null with `problem` set on failure. May
    /// run on any thread.
    std::unique_ptr<Session> startJob(std::string &problem) const;
    /// The thread of job `number`: starts its composition (but job 0's), renders its frames into its slot.
    void drive(size_t number);
    /// Renders frames `number`, `number` + J, ... of the job; false with `problem` set on failure, or with `problem`
    /// empty when the render stops for another reason.
    bool renderFrames(size_t number, std::string &problem, long &failedFrame);
    /// Sets the published inputs of frame `index` on `session`; false with `problem` set on failure.
    bool setFrameInputs(Session &session, long index, std::string &problem);
    /// Fires the inputs of frame `index`, set before, and sets the frame's `deadline`; false with `problem` set on
    /// failure.
    bool fireFrame(Session &session, long index, Clock::time_point &deadline, std::string &problem);
    /// Waits for frame `index` to finish and fetches its surface, both by `deadline`; false with `problem` set on
    /// failure. With `next` at 0 or above, the composition fires frame `next` (its time set) in the same round trip
    /// where it can (`nextFired`, and `nextDeadline` set); the caller fires it otherwise.
    bool awaitFrame(Job &job, long index, Clock::time_point deadline, SurfaceReference &surface, std::string &problem,
                    long next, Clock::time_point &nextDeadline, bool &nextFired);
    /// "frame 3 (time 0.067 s)".
    std::string frameName(long index) const;
    /// What a failed call for frame `index` means: a call that ran out of time names the frame, its time and
    /// --timeout, with what it was waiting for (`step`); an abandoned one says nothing (the render stops for
    /// another reason).
    std::string failedCall(Session &session, long index, const Status &call, const char *step) const;
    /// The bound of a frame's steps, from now.
    Clock::time_point frameDeadline() const;
    /// Records the first failure (`frame` is where, for the order of messages) and tells every thread to stop.
    void reportFailure(long frame, const std::string &problem);
    /// Waits until frame `index` is in its job's slot; false when the render must stop instead.
    bool takeFrame(long index);
    /// Writes the frame in job `number`'s slot, then frees the slot.
    bool writeFrame(long index, Job &job);
    /// Stops the drivers and every composition (side by side); false with `error` set when one didn't end cleanly.
    bool stopJobs();
    /// Waits for the PNG writers or completes the video file; false, with `error` set, if a file couldn't be
    /// written. Updates `written`.
    bool finishWriting();
    /// Removes the unfinished video file, if the frames go to one: a render that fails or is interrupted leaves no
    /// file that looks complete.
    void abandonVideo();
    bool toVideo() const { return options.video.container != VideoContainer::none; }
    void showProgress();
    /// From the animation's frame number, not a sum of steps: a part rendered apart (--frame-range) gets the very
    /// times of one render.
    double frameTime(long index) const {
        return options.start + static_cast<double>(options.firstFrame + index) / options.fps;
    }
    /// The file number of frame `index` of this run: the animation's, from 1.
    long fileNumber(long index) const { return options.firstFrame + index + 1; }
    /// Whether frame `index` is the first of its job (which carries width and height too).
    bool isFirstOfJob(long index) const { return static_cast<size_t>(index) < jobs.size(); }
    std::string destination() const;
    /// Ends a failed run: stops the compositions first, so their last messages come before the error.
    int fail(const std::string &message);

    const RenderOptions &options;
    Terminal &terminal;
    InterruptWatch &interrupt;
    std::string path;
    std::string shaderJson;
    std::string imageOutput;
    ChannelSurfaces channels;           ///< every job's composition reads them; unlinked when the render ends
    std::vector<Job> jobs;              ///< sized before any driver starts, never resized while they run
    std::string error;                  ///< the main thread's
    std::unique_ptr<PngQueue> pngs;     ///< the PNG writers, when the frames go to files
    std::unique_ptr<VideoQueue> video;  ///< the video encoder, when the frames go to a video file
    long rendered = 0;                  ///< frames taken from the compositions
    long written = 0;                   ///< frames written completely
    Clock::time_point renderStart;
    Clock::time_point lastProgress;

    StopSignal stopSignal;  ///< raised when the drivers must stop: their calls and waits give up at once

    std::mutex mutex;  ///< guards the jobs' `ready`, and the four below
    std::condition_variable changed;
    bool stopping = false;  ///< every driver ends as soon as it can
    int firstFrame = 0;     ///< 0 while frame 0 is on its way, 1 once it arrived, -1 if it failed
    long failedFrame = -1;  ///< where the first failure happened, -1 for none
    std::string failure;    ///< what it was
};

std::unique_ptr<Session> Render::startJob(std::string &problem) const {
    // Paused, the composition is set up but its nodes aren't initialised yet: a shader set now is the one the
    // image node compiles when the first unpause initialises it.
    SessionOptions launch{path, true, options.surfaceBits()};
    // Upright plain RGBA is what every 8-bit output takes: raw frames go out of the surface as they are.
    launch.uprightEightBit = options.surfaceBits() == 8;
    if (!options.gpu.empty()) launch.extraArguments.push_back("--ryn-gpu=" + options.gpu);
    std::unique_ptr<Session> session = Session::start(launch, terminal, interrupt, problem);
    if (!session) return nullptr;
    bool ok = (options.depthJson.empty() || setPort(*session, depthPort, options.depthJson, "--depth", problem)) &&
              (options.speedJson.empty() || setPort(*session, speedPort, options.speedJson, "--speed", problem)) &&
              (shaderJson.empty() || setPort(*session, shaderPort, shaderJson, "--shader", problem)) &&
              setPort(*session, frameRatePort, realJson(options.fps), nullptr, problem) &&
              setPort(*session, firstFrameTimePort, realJson(options.start), nullptr, problem);
    if (!ok) return nullptr;
    // The channel pictures: the composition copies each surface into a texture when its port is set.
    for (const ChannelPortValue &value : channels.portValues())
        if (!setPort(*session, value.port.c_str(), value.json, value.option.c_str(), problem)) return nullptr;
    Status unpaused = session->control().unpause();
    if (!unpaused) {
        problem = session->explainFailure(unpaused.error);
        return nullptr;
    }
    return session;
}

std::string Render::frameName(long index) const {
    return "frame " + std::to_string(options.firstFrame + index + 1) + " (time " + seconds(frameTime(index), 3) + " s)";
}

std::string Render::failedCall(Session &session, long index, const Status &call, const char *step) const {
    if (call.cancelled) return "";
    if (!call.timedOut) return session.explainFailure(call.error);
    char limit[32];
    snprintf(limit, sizeof limit, "%g", options.timeoutSeconds);
    return "the composition didn't finish " + frameName(index) + " within " + limit + " seconds (--timeout " + limit +
           "): " + step;
}

Clock::time_point Render::frameDeadline() const {
    return Clock::now() +
           std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options.timeoutSeconds));
}

bool Render::setFrameInputs(Session &session, long index, std::string &problem) {
    std::vector<std::pair<std::string, std::string>> values = {{"time", realJson(frameTime(index))}};
    if (isFirstOfJob(index)) {
        values.push_back({"width", std::to_string(options.width)});
        values.push_back({"height", std::to_string(options.height)});
    }
    Session::CallLimits limits(session, frameDeadline(), stopSignal.descriptor());
    Status set = session.control().setPublishedInputValues(values);
    if (!set) problem = failedCall(session, index, set, "it didn't take the frame's inputs in time");
    return set.ok;
}

bool Render::fireFrame(Session &session, long index, Clock::time_point &deadline, std::string &problem) {
    // A frame's time runs from its fire: its event, then the fetch of its image (where the composition may still be
    // drawing) share the bound.
    deadline = frameDeadline();
    Session::CallLimits limits(session, deadline, stopSignal.descriptor());
    // Width and height pass through nodes that let a value through only when it changes: a job's first event
    // carries them along with the time.
    Status fired = session.fire(isFirstOfJob(index) ? std::vector<std::string>{"time", "width", "height"}
                                                    : std::vector<std::string>{"time"});
    if (!fired) problem = failedCall(session, index, fired, "it didn't take the event in time");
    return fired.ok;
}

bool Render::awaitFrame(Job &job, long index, Clock::time_point deadline, SurfaceReference &surface,
                        std::string &problem, long next, Clock::time_point &nextDeadline, bool &nextFired) {
    Session &session = *job.session;
    const std::string which = frameName(index);
    nextFired = false;
    Status waited;
    switch (session.waitForEventFinished(deadline, stopSignal.descriptor())) {
        case WaitOutcome::finished:
            break;
        case WaitOutcome::interrupted:
            // Ctrl-C, or the render stops for another reason: either way there is nothing to report here.
            problem.clear();
            return false;
        case WaitOutcome::stopRequested:
            problem = "the composition asked to be stopped while rendering " + which;
            return false;
        case WaitOutcome::exited:
            problem = session.explainFailure("the composition ended") + " while rendering " + which;
            return false;
        case WaitOutcome::timedOut:
            waited.timedOut = true;
            problem = failedCall(session, index, waited, "its event didn't end in time");
            return false;
    }
    // The composition may hand the image over only once it has drawn it: the fetch is bounded by what is left of
    // the frame's time, however long that is, not by the usual reply time.
    Result<Text> value;
    {
        Session::CallLimits limits(session, deadline, stopSignal.descriptor());
        if (next >= 0 && !job.separateRequests) {
            // The next frame's time runs from here: its event is fired right after this one's image is handed over.
            nextDeadline = frameDeadline();
            value = session.fetchAndFire(imageOutput, {{"time", realJson(frameTime(next))}});
            nextFired = value.ok;
            job.separateRequests = value.unknown;
        }
        if (!nextFired && (next < 0 || job.separateRequests))
            value = session.control().getPublishedOutputValue(imageOutput, true);
    }
    if (!value) {
        problem = failedCall(session, index, value, "it didn't hand over the image in time");
        return false;
    }
    bool isEmpty = false;
    if (parseInterprocessImage(value.value, surface, isEmpty, problem)) {
        if (surface.width == options.width && surface.height == options.height) return true;
        problem = "the composition made a " + std::to_string(surface.width) + "x" + std::to_string(surface.height) +
                  " image instead of " + std::to_string(options.width) + "x" + std::to_string(options.height);
        signalSurface(surface.id);
        return false;
    }
    if (isEmpty) {
        problem = "the composition made no image for " + which;
        if (!options.shaderPath.empty())
            // Most often the program; a frame that can't be handed over (shared memory too small for it) looks the
            // same from here.
            problem += ": the shader " + options.shaderPath +
                       " doesn't compile or link, or the frame couldn't be handed over (the composition's messages "
                       "above say which)";
        else
            problem += " (the composition's messages above may say why)";
    }
    return false;
}

void Render::reportFailure(long frame, const std::string &problem) {
    std::lock_guard<std::mutex> lock(mutex);
    if (failedFrame < 0 || frame < failedFrame) {
        failedFrame = frame;
        failure = problem;
    }
    if (frame == 0) firstFrame = -1;
    stopping = true;
    changed.notify_all();
}

bool Render::renderFrames(size_t number, std::string &problem, long &failedAt) {
    Job &job = jobs[number];
    Session &session = *job.session;
    const long count = static_cast<long>(jobs.size());
    long index = static_cast<long>(number);
    failedAt = index;
    Clock::time_point deadline;  ///< frame `index`'s
    if (!setFrameInputs(session, index, problem) || !fireFrame(session, index, deadline, problem)) return false;
    for (; index < options.frames; index += count) {
        failedAt = index;
        SurfaceReference surface;
        // The composition renders the job's next frame while this one is copied: one round trip hands this frame
        // over and fires the next (with a composition that predates it, a fetch, then the next's inputs and fire).
        const long next = index + count;
        Clock::time_point nextDeadline;
        bool nextFired = false;
        if (!awaitFrame(job, index, deadline, surface, problem, next < options.frames ? next : -1, nextDeadline,
                        nextFired))
            return false;
        if (index == 0) {
            std::lock_guard<std::mutex> lock(mutex);
            firstFrame = 1;
            changed.notify_all();
        }
        bool ok = next >= options.frames || nextFired ||
                  (setFrameInputs(session, next, problem) && fireFrame(session, next, nextDeadline, problem));
        {
            // Time spent waiting for the frames before to be written (a slow reader of standard output, say) isn't
            // the composition's: the next frame's deadline moves by as much.
            Clock::time_point waitStart = Clock::now();
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return job.ready < 0 || stopping; });
            if (stopping) ok = false;
            nextDeadline += Clock::now() - waitStart;
        }
        if (!ok) {
            signalSurface(surface.id);
            return false;
        }
        HeldSurface held = lookUpFrameSurface(surface.id, surface.width, surface.height, problem);
        if (!held) return false;
        if (options.toStandardOutput && isUpright(held))
            job.surface = std::move(held);
        else if (!readSurfaceFrame(std::move(held), job.scratch, job.frame, problem, options.toExr))
            return false;
        deadline = nextDeadline;
        std::lock_guard<std::mutex> lock(mutex);
        job.ready = index;
        changed.notify_all();
    }
    return true;
}

void Render::drive(size_t number) {
    Job &job = jobs[number];
    std::string problem;
    long failedAt = static_cast<long>(number);
    if (number > 0) {
        job.session = startJob(problem);
        // The first frame shows whether the shader compiles: the other jobs start meanwhile, and render once it has
        // arrived, so that a compiler's report comes once.
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return firstFrame != 0 || stopping; });
        if (stopping || !job.session) {
            lock.unlock();
            if (!job.session && !stopping && !problem.empty()) reportFailure(failedAt, problem);
            return;
        }
    }
    // A job that stops because another failed, or on Ctrl-C, has nothing to report.
    if (!renderFrames(number, problem, failedAt) && !problem.empty() && !interrupt.interrupted())
        reportFailure(failedAt, problem);
    if (interrupt.interrupted()) {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
        changed.notify_all();
    }
}

bool Render::takeFrame(long index) {
    Job &job = jobs[static_cast<size_t>(index) % jobs.size()];
    std::unique_lock<std::mutex> lock(mutex);
    // A frame already waiting is written even when the render stops: the frames before a failure are kept.
    changed.wait(lock, [&] { return job.ready == index || stopping; });
    return job.ready == index;
}

bool Render::writeFrame(long index, Job &job) {
    RynAssert(job.ready == index);  // the slot is the main thread's until it is freed below
    bool ok;
    if (options.toStandardOutput) {
        ok = job.surface ? writeRawSurface(job.surface.get(), interrupt, error) : writeRaw(job.frame, interrupt, error);
        job.surface.reset();
        if (ok) ++written;
    } else if (video) {
        RgbaFrame spare = video->spareFrame();
        std::swap(spare, job.frame);
        ok = video->add(std::move(spare), error);
    } else {
        RgbaFrame spare = pngs->spareFrame();
        std::swap(spare, job.frame);
        ok = pngs->add(options.pattern.fileName(fileNumber(index)), std::move(spare), error);
    }
    if (ok) ++rendered;
    std::lock_guard<std::mutex> lock(mutex);
    job.ready = -1;
    if (!ok) stopping = true;
    changed.notify_all();
    return ok;
}

bool Render::stopJobs() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
        changed.notify_all();
    }
    // A driver may be deep in a long wait for a frame.
    stopSignal.raise();
    for (Job &job : jobs)
        if (job.driver.joinable()) job.driver.join();
    std::vector<std::thread> stoppers;
    for (Job &job : jobs)
        if (job.session) stoppers.emplace_back([&job] { job.session->finish(); });
    for (std::thread &stopper : stoppers)
        stopper.join();
    for (Job &job : jobs) {
        ExitStatus ending = job.session ? job.session->finish() : ExitStatus{true, 0, 0};
        if (!ending.isCleanExit() && error.empty())
            error = "the composition " + Session::describe(ending) + " while stopping";
    }
    jobs.clear();
    return error.empty();
}

void Render::abandonVideo() {
    if (!video) return;
    video->abandon();
    video.reset();
    written = 0;
}

bool Render::finishWriting() {
    if (video) {
        std::string problem;
        bool ok = video->finish(problem);
        written = ok ? video->encoded() : 0;
        video.reset();
        if (!ok && error.empty()) error = problem;
        return ok;
    }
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
    if (toVideo()) return options.out;
    if (written <= 1) return options.pattern.fileName(fileNumber(0));
    return options.pattern.fileName(fileNumber(0)) + " ... " + options.pattern.fileName(fileNumber(written - 1));
}

int Render::fail(const std::string &message) {
    terminal.clearProgress();
    std::string reason = message;
    stopJobs();
    abandonVideo();
    finishWriting();
    terminal.printError(reason);
    if (written > 0 && !options.toStandardOutput && !toVideo())
        terminal.printLine("ryn-runner: kept the " + frameCount(written) + " written before (" + destination() + ")");
    return exitFailure;
}

int Render::run() {
    if (!locateComposition(options.common.composition, path, error)) return fail(error);
    if (!options.shaderPath.empty() && !readShaderJson(options.shaderPath, shaderJson, error)) return fail(error);
    std::vector<std::string> channelNotes;
    if (!channels.load(options.channels, channelNotes, error)) return fail(error);
    if (!options.quiet)
        for (const std::string &note : channelNotes)
            terminal.printLine("ryn-runner: " + note);
    // A device, FIFO or folder at a frame's name stops the render before anything is rendered.
    if (!options.toStandardOutput && !toVideo() &&
        !checkFrameTargets(options.pattern, fileNumber(0), fileNumber(options.frames - 1), error))
        return fail(error);
    // EXR files need their encoder's module: a render without it stops before anything is rendered.
    if (options.toExr && !prepareExrEncoder(error)) return fail(error);
    // So is one at the video's name, and a folder where the file can't be made.
    if (toVideo()) {
        video.reset(new VideoQueue(options.out, options.video));
        if (!video->start(error)) return fail(error);
    }

    Clock::time_point launched = Clock::now();
    std::unique_ptr<Session> first = startJob(error);
    if (!first) {
        if (!interrupt.interrupted()) return fail(error);
        return exitInterrupted;
    }
    if (!first->imageOutputName(imageOutput, error)) {
        first.reset();
        return fail(error);
    }
    if (!options.toStandardOutput && !toVideo()) {
        unsigned cores = std::thread::hardware_concurrency();
        FrameFileEncoder encode;
        if (options.toExr) {
            const bool asFloat = options.bits == 32;
            encode = [asFloat](OutputFile &file, const RgbaFrame &frame, std::string &problem) {
                return encodeExr(file, frame, asFloat, problem);
            };
        } else {
            const int level = options.pngCompression;
            encode = [level](OutputFile &file, const RgbaFrame &frame, std::string &problem) {
                return encodePngAtLevel(file, frame, level, problem);
            };
        }
        pngs.reset(new PngQueue(cores < 1 ? 1 : cores > 8 ? 8 : cores, encode));
    }

    renderStart = lastProgress = Clock::now();
    jobs.resize(static_cast<size_t>(std::min(options.jobs, options.frames)));
    jobs[0].session = std::move(first);
    for (size_t number = 0; number < jobs.size(); ++number)
        jobs[number].driver = std::thread([this, number] { drive(number); });
    bool ok = true;
    for (long index = 0; ok && index < options.frames; ++index) {
        ok = takeFrame(index) && writeFrame(index, jobs[static_cast<size_t>(index) % jobs.size()]);
        showProgress();
    }
    if (ok) ok = finishWriting();
    Clock::time_point finished = Clock::now();

    if (interrupt.interrupted()) {
        terminal.clearProgress();
        stopJobs();
        const long taken = rendered;
        const bool hadVideo = video != nullptr;
        abandonVideo();
        finishWriting();
        if (!options.quiet && hadVideo)
            terminal.printLine("ryn-runner: interrupted after " + frameCount(taken) + "; the unfinished video " +
                               options.out + " was removed");
        else if (!options.quiet)
            terminal.printLine("ryn-runner: interrupted after " + frameCount(written) +
                               (written > 0 && !options.toStandardOutput ? "; kept " + destination() : ""));
        return exitInterrupted;
    }
    if (!ok) {
        std::string reason;
        {
            std::lock_guard<std::mutex> lock(mutex);
            reason = failure;
        }
        if (reason.empty()) reason = "the render stopped";  // every failure says why; this would be a slip
        return fail(error.empty() ? reason : error);
    }

    terminal.clearProgress();
    if (!stopJobs()) return fail(error);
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
    if (!parseRenderOptions(arguments, options, error)) return usageError("render", error);
    if (options.common.help) return printUsage("render");
    if (options.gpu == "list") {
        std::string path;
        if (!locateComposition(options.common.composition, path, error)) {
            Terminal(false).printError(error);
            return exitFailure;
        }
        return printGpuList(path);
    }
    InterruptWatch interrupt;
    Terminal terminal(!options.quiet);
    return Render(options, terminal, interrupt).run();
}

}  // namespace ryn::cli
