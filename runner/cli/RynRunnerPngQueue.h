/**
 * PNG files written on threads of their own: encoding a frame takes longer than rendering one, so the render loop
 * hands each frame over and goes on. A bounded number of frames wait; their buffers are reused.
 *
 * add(), spareFrame() and finish() are called from one thread; the writers are the queue's own threads.
 */
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "RynRunnerPixels.h"

namespace ryn::cli {

class PngQueue {
public:
    /// Starts `threads` writers (at least 1).
    explicit PngQueue(unsigned threads);
    /// Finishes what is queued.
    ~PngQueue();
    PngQueue(const PngQueue &) = delete;
    PngQueue &operator=(const PngQueue &) = delete;

    /// A frame buffer to fill (one written earlier, or a new one); the caller owns it until it hands it to add().
    RgbaFrame spareFrame();
    /// Queues `frame` to be written to `path`, waiting while the queue is full; the queue takes the frame. False,
    /// with `error` set, once a write has failed (the frame isn't queued then).
    bool add(std::string path, RgbaFrame frame, std::string &error);
    /// Waits until every queued frame is written; false, with `error` set, if any write failed.
    bool finish(std::string &error);
    /// How many files have been written completely.
    long written();

private:
    struct Job {
        std::string path;
        RgbaFrame frame;
    };
    void work();

    const size_t capacity;
    std::mutex mutex;  ///< guards everything below
    std::condition_variable changed;
    std::deque<Job> jobs;
    std::vector<RgbaFrame> spares;
    long busy = 0;
    long done = 0;
    std::string failure;  ///< the first write's error, empty while none failed
    bool stopping = false;
    std::vector<std::thread> writers;
};

}  // namespace ryn::cli
