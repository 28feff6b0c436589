/**
 * PNG files written on threads of their own: encoding a frame takes longer than rendering one, so the render loop
 * hands each frame over and goes on. A bounded number of frames wait; their buffers are reused.
 *
 * Frames are encoded side by side but their files appear strictly in the order they were added: after a write
 * fails, no later frame's file appears, so the files written are exactly the first written() frames.
 *
 * add(), spareFrame() and finish() are called from one thread; the writers are the queue's own threads.
 */
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "RynRunnerOutputFile.h"
#include "RynRunnerPixels.h"

namespace ryn::cli {

/// Encodes a frame into an open file (encodePng, or another format's); false with the error set. Called on the
/// writers' threads.
typedef std::function<bool(OutputFile &, const RgbaFrame &, std::string &)> FrameFileEncoder;

class PngQueue {
public:
    /// Starts `threads` writers (at least 1), which encode each file with `encode` (PNG unless given).
    explicit PngQueue(unsigned threads, FrameFileEncoder encode = nullptr);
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
    /// How many files have been written completely: those of the first written() frames added, no others.
    long written();

private:
    struct Job {
        long sequence;  ///< the order of add()
        std::string path;
        RgbaFrame frame;
    };
    void work();

    const size_t capacity;
    const FrameFileEncoder encode;  ///< set once, before the writers start
    std::mutex mutex;               ///< guards everything below
    std::condition_variable changed;
    std::deque<Job> jobs;
    std::vector<RgbaFrame> spares;
    long busy = 0;
    long nextSequence = 0;  ///< the next add()'s
    long published = 0;     ///< jobs before this sequence have their files; the next may publish
    std::string failure;    ///< the first write's error, empty while none failed
    bool stopping = false;
    std::vector<std::thread> writers;
};

}  // namespace ryn::cli
