/**
 * What the runner connection may ask of the running composition: stop it, pause and unpause it, and end the main
 * loop, and whether a force-quit may end the process. The runtime state offers it; the control channel and the
 * runner-exit watch are given it instead of the runtime state itself.
 *
 * Threads: as the implementation says (the runtime state: the stops, pause and unpause on the control queue; the rest
 * from any thread).
 */
#pragma once

class RynRuntimeControl {
public:
    virtual ~RynRuntimeControl() = default;

    /// The runner's stop request, on the control queue.
    virtual void stopCompositionAsOrderedByRunner(bool isBeingReplaced, int timeoutInSeconds,
                                                  bool isLastEverInProcess) = 0;
    /// The composition (or the loss of its runner) asks to be stopped; any thread.
    virtual void stopCompositionAsOrderedByComposition() = 0;
    virtual void pauseComposition() = 0;
    virtual void unpauseComposition() = 0;
    /// Ends the main loop.
    virtual void breakOutOfEventLoop() = 0;

    /// Whether a force-quit may ever end this process.
    virtual bool mayEverBeForceQuit() const = 0;
    /// Whether a force-quit may end the process now.
    virtual bool mayBeForceQuitNow() = 0;
};
