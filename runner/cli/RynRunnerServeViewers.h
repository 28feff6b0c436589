/**
 * The pages watching the preview, one per WebSocket, each with a sending thread of its own so that a slow browser
 * holds up only itself. Nothing queues: the hub keeps the latest frame, the latest state and the latest program
 * report, and each viewer sends the newest it hasn't sent yet. A viewer may have at most `framesInFlight` frames
 * the page hasn't acknowledged (the page acknowledges each once drawn), so frames flow at the rate the browser
 * takes them and the ones it couldn't take are dropped, never piled up in a socket.
 *
 * add(), remove(), acknowledge() come from the server's connection threads; publish*(), wantsFrame() and count()
 * from the driver; all are thread-safe.
 */
#pragma once

#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

struct mg_connection;

namespace ryn::cli {

class ViewerHub {
public:
    /// Sends a message on a connection: binary (a frame) or text; false when the connection is gone.
    using Sender = std::function<bool(mg_connection *, bool binary, const std::string &message)>;

    /// `wake` is called (without the hub's lock) whenever a viewer may want a new frame: the driver's doorbell.
    ViewerHub(size_t maximumViewers, int framesInFlight, Sender sender, std::function<void()> wake);
    /// Every viewer must have been removed (the server stopped) first.
    ~ViewerHub();
    ViewerHub(const ViewerHub &) = delete;
    ViewerHub &operator=(const ViewerHub &) = delete;

    /// A new page on `connection`; false when there are already as many as allowed.
    bool add(mg_connection *connection);
    /// The page on `connection` has gone: waits for its sending thread to end.
    void remove(const mg_connection *connection);
    /// The page on `connection` has drawn a frame.
    void acknowledge(const mg_connection *connection);

    /// A new frame message for every viewer (the hub shares it); `number` counts up from 1.
    void publishFrame(std::shared_ptr<const std::string> message, long number);
    /// A new state message (small, sent often).
    void publishState(std::string json);
    /// A new program report (the program text and its messages: sent when it changes).
    void publishProgram(std::string json);
    /// Whether a viewer may take another frame beyond frame `lastRendered` (the last handed to the encoder, which
    /// may not be published yet): rendering one now isn't wasted, and won't wait stale for an acknowledgement.
    bool wantsFrame(long lastRendered) const;
    size_t count() const;

private:
    struct Viewer {
        mg_connection *connection = nullptr;
        std::thread sending;
        int credits = 0;       ///< frames it may still send before the page acknowledges one
        long sentFrame = 0;    ///< the number of the last frame sent (frames count from 1)
        long sentState = 0;    ///< the version of the last state sent
        long sentProgram = 0;  ///< the version of the last program report sent
        bool closing = false;  ///< its thread must end
    };
    void send(Viewer &viewer);

    const size_t maximumViewers;
    const int framesInFlight;
    const Sender sender;
    const std::function<void()> wake;

    mutable std::mutex mutex;  ///< guards everything below and every viewer's counters
    std::condition_variable changed;
    std::list<std::unique_ptr<Viewer>> viewers;
    std::shared_ptr<const std::string> frame;
    long frameNumber = 0;
    std::string state;
    long stateVersion = 0;
    std::string program;
    long programVersion = 0;
};

}  // namespace ryn::cli
