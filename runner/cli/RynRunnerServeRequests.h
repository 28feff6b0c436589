/**
 * What the preview page asks for over its WebSocket (JSON texts), read and checked on the server's connection
 * threads and queued for the driver, which alone talks to the composition. The queue is bounded: a page that sends
 * faster than the driver applies gets its extra requests refused, and nothing grows without limit.
 *
 *   {"type":"play"}  {"type":"pause"}  {"type":"time","value":2.5}  {"type":"speed","value":0.5}
 *   {"type":"size","width":640,"height":480}  {"type":"depth","value":16}
 *   {"type":"port","name":"ChangeSpeed:speed","value":"2"}   (value: JSON text)
 *   {"type":"program","text":"void mainImage(...) {...}"}   (replaces the program until the file changes again)
 *   {"type":"ack"}   (the page has drawn a frame: handled by the viewer hub, never queued)
 *
 * Thread-safe.
 */
#pragma once

#include <deque>
#include <mutex>
#include <string>

namespace ryn::cli {

struct PageRequest {
    enum class Kind { play, pause, time, speed, size, depth, port, program, acknowledge };
    Kind kind = Kind::play;
    double number = 0;  ///< time, speed
    int width = 0;      ///< size
    int height = 0;     ///< size
    std::string name;   ///< port
    std::string text;   ///< port: the JSON value; program: the text; depth: its JSON
};

/// The largest frame side the preview renders: every frame passes through several buffers on its way to the pages
/// (copied out, encoded, kept for a snapshot), so its size bounds the preview's memory.
constexpr int maximumPreviewSide = 4096;

/// Reads a preview size "WxH", each side from 1 to maximumPreviewSide; false with `error` set.
bool parsePreviewSize(const std::string &text, int &width, int &height, std::string &error);

/// Reads one message from the page; false, with `error` set, when it is malformed or asks for something impossible.
bool parsePageRequest(const std::string &message, PageRequest &request, std::string &error);

/// A doorbell the driver polls: ring() from any thread makes descriptor() readable until clear().
class Doorbell {
public:
    Doorbell();
    ~Doorbell();
    Doorbell(const Doorbell &) = delete;
    Doorbell &operator=(const Doorbell &) = delete;
    void ring();
    void clear();
    int descriptor() const { return eventDescriptor; }

private:
    int eventDescriptor = -1;
};

class RequestQueue {
public:
    RequestQueue(size_t capacity, Doorbell &doorbell) : capacity(capacity), doorbell(doorbell) {}
    /// Queues `request`; false when the queue is full.
    bool push(PageRequest request);
    /// Takes the oldest request; false when there is none.
    bool pop(PageRequest &request);

private:
    const size_t capacity;
    Doorbell &doorbell;
    std::mutex mutex;  ///< guards `requests`
    std::deque<PageRequest> requests;
};

}  // namespace ryn::cli
