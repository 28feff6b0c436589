/*
 * Fans the latest frame, state and program report out to every connected page, each through a
 * thread that sleeps on one condition variable until it has something new. Publishers replace the
 * shared latest value and bump its number under the mutex; each viewer's thread compares its own
 * sent counters with them and sends the newest thing it lacks, outside the lock. Frames spend a
 * credit, acknowledgements give one back, and wake() tells the driver when a viewer may want more.
 */
#include "RynRunnerServeViewers.h"

#include <algorithm>

namespace ryn::cli {

ViewerHub::ViewerHub(size_t maximumViewers, int framesInFlight, Sender sender, std::function<void()> wake)
    : maximumViewers(maximumViewers),
      framesInFlight(framesInFlight),
      sender(std::move(sender)),
      wake(std::move(wake)) {}

// The viewers are moved out under the lock and joined after it, since each sending thread needs
// the mutex to see `closing` and leave.
ViewerHub::~ViewerHub() {
    // Normally empty by now; a viewer still here is ended so its thread doesn't outlive the hub.
    std::list<std::unique_ptr<Viewer>> left;
    {
        std::lock_guard<std::mutex> lock(mutex);
        left.swap(viewers);
        for (auto &viewer : left)
            viewer->closing = true;
        changed.notify_all();
    }
    for (auto &viewer : left)
        viewer->sending.join();
}

bool ViewerHub::add(mg_connection *connection) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (viewers.size() >= maximumViewers) return false;
        // Each viewer is heap-held in a list, so the reference its thread captures stays valid
        // while others are added or erased.
        viewers.push_back(std::make_unique<Viewer>());
        Viewer &viewer = *viewers.back();
        viewer.connection = connection;
        viewer.credits = framesInFlight;
        // Started under the lock: the new thread blocks on the mutex until add() releases it, by
        // which time the viewer is complete.
        viewer.sending = std::thread([this, &viewer] { send(viewer); });
    }
    // Called after the lock is released, as the constructor's contract requires.
    wake();
    return true;
}

void ViewerHub::remove(const mg_connection *connection) {
    std::unique_ptr<Viewer> gone;
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (auto it = viewers.begin(); it != viewers.end(); ++it)
            if ((*it)->connection == connection) {
                gone = std::move(*it);
                viewers.erase(it);
                break;
            }
        // An unknown connection (one add() refused, or one already removed) has no thread to wait
        // for.
        if (!gone) return;
        gone->closing = true;
        changed.notify_all();
    }
    // Joined outside the lock, or the thread could never reacquire the mutex to see `closing`.
    gone->sending.join();
}

void ViewerHub::acknowledge(const mg_connection *connection) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (auto &viewer : viewers)
            if (viewer->connection == connection && viewer->credits < framesInFlight) ++viewer->credits;
        changed.notify_all();
    }
    wake();
}

void ViewerHub::publishFrame(std::shared_ptr<const std::string> message, long number) {
    std::lock_guard<std::mutex> lock(mutex);
    frame = std::move(message);
    frameNumber = number;
    changed.notify_all();
}

void ViewerHub::publishState(std::string json) {
    std::lock_guard<std::mutex> lock(mutex);
    state = std::move(json);
    ++stateVersion;
    changed.notify_all();
}

void ViewerHub::publishProgram(std::string json) {
    std::lock_guard<std::mutex> lock(mutex);
    program = std::move(json);
    ++programVersion;
    changed.notify_all();
}

bool ViewerHub::wantsFrame(long lastRendered) const {
    std::lock_guard<std::mutex> lock(mutex);
    // Frames rendered but not yet sent to a viewer will use its credits first.
    for (const auto &viewer : viewers)
        if (!viewer->closing && viewer->credits > std::max(0L, lastRendered - viewer->sentFrame)) return true;
    return false;
}

size_t ViewerHub::count() const {
    std::lock_guard<std::mutex> lock(mutex);
    return viewers.size();
}

void ViewerHub::send(Viewer &viewer) {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        changed.wait(lock, [&] {
            return viewer.closing || viewer.sentProgram < programVersion || viewer.sentState < stateVersion ||
                   (viewer.credits > 0 && viewer.sentFrame < frameNumber && frame);
        });
        if (viewer.closing) return;
        // The program report first: a frame's meaning (a program that failed) may depend on it.
        bool binary = false;
        std::shared_ptr<const std::string> message;
        if (viewer.sentProgram < programVersion) {
            // A copy is taken under the lock, so a publish during the send can't change the text
            // being written.
            message = std::make_shared<const std::string>(program);
            viewer.sentProgram = programVersion;
        } else if (viewer.sentState < stateVersion) {
            message = std::make_shared<const std::string>(state);
            viewer.sentState = stateVersion;
        } else {
            // Only the newest frame goes: `sentFrame` jumps to `frameNumber`, dropping any frames
            // published since the last send.
            message = frame;
            binary = true;
            viewer.sentFrame = frameNumber;
            --viewer.credits;
        }
        // The lock is dropped while writing, so a slow socket holds up only this thread, not
        // publishers or other viewers.
        lock.unlock();
        bool sent = sender(viewer.connection, binary, *message);
        // A frame sent makes room behind it: the driver may render the next.
        if (binary) wake();
        lock.lock();
        // A connection that can't be written to ends soon; its close removes the viewer.
        if (!sent) {
            // The viewer stays in the list, skipped by wantsFrame(), until remove() takes it out
            // and joins this thread.
            viewer.closing = true;
            return;
        }
    }
}

}  // namespace ryn::cli
