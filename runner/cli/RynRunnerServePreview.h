/**
 * The driver of `ryn-runner serve`: the one thread that talks to the composition. It keeps the preview's clock
 * (playing or paused, a time, a speed), applies what the pages ask for, rebuilds the program when its file changes,
 * and renders a frame whenever a page can take one, handing it to the encoder. It tells the pages the preview's
 * state a few times a second and the program's report (text, compiler messages) when it changes.
 *
 * Like `render`, it runs several compositions side by side (--jobs), which take turns at the frames: while one
 * waits for its round trips or its frame is copied out, another renders. A composition builds its program when it
 * starts: a new program (a saved file, an edit in the page) starts new compositions with it and with everything the
 * pages set, which replace the old ones once they are running. A program
 * that doesn't compile leaves the composition without an image: the pages keep the last good frame and show the
 * compiler's messages, and nothing is rendered until something changes.
 *
 * Made, run and destroyed on one thread, but for noteLogLine(), which any thread may call.
 */
#pragma once

#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "RynRunnerChannelSurfaces.h"
#include "RynRunnerPixels.h"
#include "RynRunnerServeCompilerMessages.h"
#include "RynRunnerServeEncoder.h"
#include "RynRunnerServeFileWatcher.h"
#include "RynRunnerServeOptions.h"
#include "RynRunnerServeRequests.h"
#include "RynRunnerServeSurfaceCopy.h"
#include "RynRunnerServeViewers.h"
#include "RynRunnerSession.h"

namespace ryn::cli {

/// What a preview works with; each outlives it.
struct PreviewServices {
    Terminal *terminal = nullptr;
    const InterruptWatch *interrupt = nullptr;
    ViewerHub *viewers = nullptr;
    RequestQueue *requests = nullptr;
    Doorbell *doorbell = nullptr;
    FrameEncoder *encoder = nullptr;
};

class Preview {
public:
    using Clock = std::chrono::steady_clock;

    Preview(const ServeOptions &options, const PreviewServices &services);

    /// Stops the composition.
    ~Preview();

    /// Reads the files, starts the composition with them and starts watching them. False, with `error` set (empty
    /// after Ctrl-C), when a file can't be read or the composition doesn't start.
    bool setUp(std::string &error);
    /// Runs until Ctrl-C (exitInterrupted) or until the composition ends or fails (exitFailure, said on the
    /// terminal).
    int run();
    /// Stops the composition; false, with `error` set, when it didn't end cleanly.
    bool finish(std::string &error);
    /// A line the composition logged: compiler messages among them go to the pages. Any thread; quick.
    void noteLogLine(const std::string &line);

private:
    double currentTime() const;
    /// Applies every queued request.
    void takeRequests();
    void apply(const PageRequest &request);
    /// Reloads the files that changed (once they have been quiet for a moment).
    void takeFileChanges();
    /// A composition and what its next event must carry.
    struct Job {
        std::unique_ptr<Session> session;
        bool sizeChanged = true;  ///< its next event carries width and height
    };
    /// A frame fired and not yet collected.
    struct PendingFrame {
        size_t job = 0;
        double time = 0;
        Clock::time_point started;
        Clock::time_point deadline;
    };

    /// Starts the compositions with the program, channels and port values, and puts them in the place of the
    /// running ones; false, with `error` set, when they don't start (the running ones go on).
    bool startComposition(std::string &error);
    /// Stops the compositions of `stopping` and empties it; false, with `error` set, when one didn't end cleanly.
    bool stopJobs(std::vector<Job> &stopping, std::string &error);
    /// Sets a port on every composition; false with `error` set.
    bool setPortEverywhere(const std::string &port, const std::string &json, std::string &error);
    /// Sets the program (JSON text; empty: the built-in one) by starting a composition with it; `source` says where
    /// it came from ("file", "page").
    bool setProgram(const std::string &json, const std::string &text, const std::string &source, std::string &error);
    bool loadChannels(std::string &error);
    /// Sets a port of the composition; false with `error` set.
    bool setPort(Session &on, const std::string &port, const std::string &json, std::string &error);
    /// Whether another frame may be fired now, with `collected` frames collected but not yet handed to the
    /// encoder: a composition is free and a page will take the frame.
    bool canFireAfter(long collected) const;
    /// Sets the inputs of a frame at the current time on the next composition and fires its event; false when the
    /// composition has failed (`failure` says how).
    bool fireFrame();
    /// Waits for the oldest frame fired, fires the next ones a page will take (the compositions render them
    /// meanwhile), then copies the frame out and hands it to the encoder; false when a composition has failed.
    bool collectFrame();
    void publishState();
    void publishProgram();
    /// Tells the pages about something that went wrong with a request or a file.
    void notice(const std::string &text);

    const ServeOptions &options;
    PreviewServices services;
    std::string executable;                         ///< the composition's
    std::vector<Job> jobs;                          ///< the running compositions
    std::string programJson;                        ///< the program it runs, as JSON; empty: its own
    std::map<std::string, std::string> portValues;  ///< ports set by the options and the pages, for the next start
    FileWatcher watcher;
    std::string imageOutput;
    std::string failure;  ///< why run() ends with exitFailure

    // The clock: the time shown is anchorTime, plus (now - anchorWall) × speed while playing.
    bool playing = true;
    double anchorTime = 0;
    Clock::time_point anchorWall;
    double speed = 1;
    int width, height;
    int depthBits = 16;
    long lastRendered = 0;             ///< the number of the last frame handed to the encoder
    std::deque<PendingFrame> pending;  ///< in the order fired, at most one a composition
    size_t nextJob = 0;                ///< the composition that fires next when none has a frame on its way

    bool dirty = true;    ///< something changed since the last frame
    bool broken = false;  ///< the last frame failed (no image): wait for a change
    SurfacePixels frame;  ///< copied out of the surface, swapped with the encoder's spare

    // The program.
    std::string programText;
    std::string programSource = "built-in";
    std::string programStatus = "pending";  ///< "pending", "ok", "failed"
    std::string fileProblem;                ///< why the file couldn't be read, when it couldn't

    std::unique_ptr<ChannelSurfaces> channels;

    std::mutex messagesMutex;  ///< guards the two below (written by the log's thread)
    std::vector<CompilerMessage> messages;
    bool messagesChanged = false;

    // Files that changed and when the last change came: reloaded once they have been quiet a moment.
    std::set<std::string> changedFiles;
    Clock::time_point lastChange;

    std::deque<Clock::time_point> frameTimes;  ///< frames of the last second, for the rate
    double lastFrameMilliseconds = 0;
    Clock::time_point nextState;
    std::string noticeText;
    long noticeNumber = 0;
};

}  // namespace ryn::cli
