#include "RynRunnerPngQueue.h"

#include "RynRunnerPngWriter.h"

namespace ryn::cli {

PngQueue::PngQueue(unsigned threads, FrameFileEncoder encode)
    : capacity(threads < 1 ? 2 : threads + 1), encode(encode ? std::move(encode) : FrameFileEncoder(encodePng)) {
    for (unsigned i = 0; i < (threads < 1 ? 1 : threads); ++i)
        writers.emplace_back([this] { work(); });
}

PngQueue::~PngQueue() {
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return jobs.empty() && busy == 0; });
        stopping = true;
        changed.notify_all();
    }
    for (std::thread &writer : writers)
        writer.join();
}

RgbaFrame PngQueue::spareFrame() {
    std::lock_guard<std::mutex> lock(mutex);
    if (spares.empty()) return RgbaFrame();
    RgbaFrame frame = std::move(spares.back());
    spares.pop_back();
    return frame;
}

bool PngQueue::add(std::string path, RgbaFrame frame, std::string &error) {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [this] { return jobs.size() < capacity || !failure.empty(); });
    if (!failure.empty()) {
        error = failure;
        return false;
    }
    jobs.push_back({nextSequence++, std::move(path), std::move(frame)});
    changed.notify_all();
    return true;
}

bool PngQueue::finish(std::string &error) {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [this] { return jobs.empty() && busy == 0; });
    error = failure;
    return failure.empty();
}

long PngQueue::written() {
    std::lock_guard<std::mutex> lock(mutex);
    return published;
}

void PngQueue::work() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        changed.wait(lock, [this] { return !jobs.empty() || stopping; });
        if (jobs.empty()) return;
        Job job = std::move(jobs.front());
        jobs.pop_front();
        ++busy;
        changed.notify_all();  // room in the queue
        const bool doomed = !failure.empty();
        lock.unlock();
        // Encoding runs side by side; the file stays under its temporary name until its turn.
        OutputFile file;
        std::string problem;
        bool ok = !doomed && createParentFolders(job.path, problem) && file.open(job.path, problem) &&
                  encode(file, job.frame, problem);
        lock.lock();
        // Files appear in frame order, and none after one that failed: a job waits until every job before it is
        // published (or one failed). Jobs leave the queue in order, so the one whose turn it is is always held by
        // a writer that isn't waiting here.
        changed.wait(lock, [&] { return published == job.sequence || !failure.empty(); });
        if (ok && failure.empty()) {
            // Only this writer can publish now: the others wait for `published` to pass their turn.
            lock.unlock();
            ok = file.commit(problem);
            lock.lock();
            if (ok) ++published;
        } else {
            ok = false;
        }
        if (!ok && failure.empty()) failure = problem;
        // The render stops at the first failure: frames still queued are dropped.
        if (!failure.empty()) jobs.clear();
        --busy;
        spares.push_back(std::move(job.frame));
        changed.notify_all();
        lock.unlock();
        file.abandon();  // a file that wasn't published is removed
        lock.lock();
    }
}

}  // namespace ryn::cli
