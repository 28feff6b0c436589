/*
 * Runs a VideoEncoder on a worker thread fed through a bounded deque of at most four frames. All
 * state is guarded by one mutex and one condition variable, which every change notifies. The
 * caller's add blocks while four frames wait; the worker encodes outside the lock and hands each
 * buffer back to the spares list for spareFrame to reuse. The first failure is kept, clears the
 * queue and makes later adds fail. stopping lets the worker drain the queue before ending;
 * dropping makes it discard frames instead.
 */
#include "RynRunnerVideoQueue.h"

namespace ryn::cli {

VideoQueue::VideoQueue(const std::string &path, const VideoSettings &settings) : encoder(path, settings) {}

bool VideoQueue::start(std::string &error) {
    // Before the thread starts, the encoder is this thread's.
    if (!encoder.prepare(error)) return false;
    thread = std::thread([this] { work(); });
    return true;
}

VideoQueue::~VideoQueue() {
    abandon();
}

RgbaFrame VideoQueue::spareFrame() {
    std::lock_guard<std::mutex> lock(mutex);
    if (spares.empty()) return RgbaFrame();
    RgbaFrame frame = std::move(spares.back());
    spares.pop_back();
    return frame;
}

bool VideoQueue::add(RgbaFrame frame, std::string &error) {
    std::unique_lock<std::mutex> lock(mutex);
    // Also wakes on a failure, so the caller doesn't wait on a full queue the worker has stopped
    // encoding.
    changed.wait(lock, [this] { return frames.size() < capacity || !failure.empty(); });
    if (!failure.empty() || stopping) {
        error = failure.empty() ? "the video is already complete" : failure;
        return false;
    }
    frames.push_back(std::move(frame));
    changed.notify_all();
    return true;
}

long VideoQueue::encoded() {
    std::lock_guard<std::mutex> lock(mutex);
    return done;
}

void VideoQueue::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
        changed.notify_all();
    }
    if (thread.joinable()) thread.join();
}

bool VideoQueue::finish(std::string &error) {
    stop();
    // The thread has ended: the encoder is this thread's now.
    std::string problem;
    {
        std::lock_guard<std::mutex> lock(mutex);
        problem = failure;
    }
    if (problem.empty() && encoder.finish(problem)) return true;
    encoder.abandon();
    error = problem;
    return false;
}

void VideoQueue::abandon() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        dropping = true;
        frames.clear();
    }
    stop();
    encoder.abandon();
}

void VideoQueue::work() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        changed.wait(lock, [this] { return !frames.empty() || stopping; });
        if (frames.empty()) return;
        RgbaFrame frame = std::move(frames.front());
        frames.pop_front();
        // Decided under the lock: once dropping or a failure is set, frames still taken go back to
        // the spares without being encoded.
        const bool skip = dropping || !failure.empty();
        changed.notify_all();  // room in the queue
        lock.unlock();
        std::string problem;
        const bool ok = skip || encoder.add(frame, problem);
        lock.lock();
        if (!skip && ok) ++done;
        if (!ok && failure.empty()) {
            failure = problem;
            frames.clear();
        }
        spares.push_back(std::move(frame));
        changed.notify_all();
    }
}

}  // namespace ryn::cli
