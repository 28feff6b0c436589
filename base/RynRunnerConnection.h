/**
 * The runtime's end of the runner connection: the ZeroMQ context, the binding of the control, wake-up and telemetry
 * sockets (handed to the control channel and the telemetry publisher, which own them from then on), and the flag that
 * says whether a runner is connected and hasn't gone away. It survives live-coding reloads; open runs again for each
 * new run.
 *
 * Threads: open and close run on the main thread; the flag may be read and cleared from any thread.
 */
#pragma once

#include <atomic>

class RynRunnerConnection {
public:
    /// The sockets of an opened connection, each bound or connected; all null when the composition runs unconnected.
    struct Sockets {
        void *control = nullptr;      ///< the reply socket of the control channel
        void *selfReceive = nullptr;  ///< the wake-up pair, by which other threads interrupt the control listener
        void *selfSend = nullptr;
        void *telemetry = nullptr;  ///< the publisher socket of telemetry
    };

    RynRunnerConnection() = default;
    RynRunnerConnection(const RynRunnerConnection &) = delete;
    RynRunnerConnection &operator=(const RynRunnerConnection &) = delete;

    /// Without both endpoints the composition runs unconnected (no sockets). Throws std::runtime_error when both
    /// endpoints are the same (before any socket is made), or with every set-up failure when a socket can't be bound
    /// or connected (all sockets are closed first). `zmqContext` may be null (a new one is made); it is terminated by
    /// close either way. The caller hands the sockets to their users, who close them before close is called.
    Sockets open(void *zmqContext, const char *controlUrl, const char *telemetryUrl);
    /// Terminates the context, waiting until queued messages (the last statistics) have gone out, or a second.
    void close();

    /// A runner connection was set up and the runner hasn't gone away.
    bool isRunnerPresent() const { return runnerPresent.load(); }
    /// The flag behind isRunnerPresent, for the telemetry publisher (which reads it) and the runner-exit watch (which
    /// clears it). It lives as long as this object.
    std::atomic<bool> &runnerPresentFlag() { return runnerPresent; }

private:
    std::atomic<bool> runnerPresent{false};  ///< set by open; cleared by close and by the runner-exit watch
    void *zmqContext = nullptr;              ///< main thread
};
