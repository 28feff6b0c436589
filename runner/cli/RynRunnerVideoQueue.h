/**
 * A video file encoded on a thread of its own (RynRunnerVideoEncoder), beside the render: the render loop hands
 * each frame over and goes on. At most a few frames wait; their buffers are reused.
 *
 * add(), spareFrame(), finish() and abandon() are called from one thread; the encoder runs on the queue's own.
 */
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "RynRunnerVideoEncoder.h"

namespace ryn::cli {

class VideoQueue {
public:
    VideoQueue(const std::string &path, const VideoSettings &settings);
    /// Creates the file under its temporary name (see VideoEncoder::prepare) and starts the encoding thread. False,
    /// with `error` set, when the file can't be created.
    bool start(std::string &error);
    /// Abandons the file unless finish() committed it.
    ~VideoQueue();
    VideoQueue(const VideoQueue &) = delete;
    VideoQueue &operator=(const VideoQueue &) = delete;

    /// A frame buffer to fill (one encoded earlier, or a new one); the caller owns it until it hands it to add().
    RgbaFrame spareFrame();
    /// Queues `frame`, waiting while the queue is full; the queue takes the frame. False, with `error` set, once
    /// encoding has failed (the frame isn't queued then).
    bool add(RgbaFrame frame, std::string &error);
    /// Encodes what is queued, completes the file and gives it its name; false, with `error` set, on failure.
    bool finish(std::string &error);
    /// Drops what is queued and removes the unfinished file: nothing appears under the name.
    void abandon();
    /// Frames encoded so far.
    long encoded();

private:
    void work();
    void stop();

    static const size_t capacity = 4;
    VideoEncoder encoder;  ///< the thread's alone while it runs
    std::mutex mutex;      ///< guards everything below
    std::condition_variable changed;
    std::deque<RgbaFrame> frames;
    std::vector<RgbaFrame> spares;
    bool stopping = false;  ///< the thread ends once the queue is empty
    bool dropping = false;  ///< the thread drops what it takes
    long done = 0;
    std::string failure;  ///< the first error, empty while none
    std::thread thread;   ///< started last, once everything it uses exists
};

}  // namespace ryn::cli
