// The segments this process has created and not yet unlinked, and the exit paths that unlink them: a normal exit
// (atexit) and a fatal signal (a crash, or an abort such as a failed RynAssert). A SIGKILL can't be caught: what it
// leaves is for RynIoSurface_sweepOrphanedSegments.
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <mutex>

#include "RynIoSurfacePrivate.h"

namespace {

/**
 * The record a normal exit unlinks from. Thread-safe. A forked child inherits the record but unlinks only segments
 * it created itself.
 */
class SegmentRegistry {
public:
    static SegmentRegistry &instance() {
        static SegmentRegistry *registry = new SegmentRegistry;  // never destroyed: the exit handler uses it
        return *registry;
    }

    void add(uint32_t id) {
        std::lock_guard<std::mutex> hold(mutex);
        creators[id] = getpid();
    }

    // True when this process created the segment and hadn't unlinked it yet.
    bool remove(uint32_t id) {
        std::lock_guard<std::mutex> hold(mutex);
        auto found = creators.find(id);
        if (found == creators.end()) return false;
        bool ours = found->second == getpid();
        creators.erase(found);
        return ours;
    }

    void unlinkAll() {
        std::lock_guard<std::mutex> hold(mutex);
        pid_t self = getpid();
        char name[32];
        for (const auto &[id, creator] : creators) {
            if (creator != self) continue;
            RynIoSurface_getSegmentName(id, name);
            shm_unlink(name);
        }
        creators.clear();
    }

private:
    std::mutex mutex;                    // guards `creators`
    std::map<uint32_t, pid_t> creators;  // linked segments by ID, with the process that created them
};

/**
 * The same segments for a fatal-signal handler, which may neither lock nor allocate: fixed slots, each 0 or a
 * segment's ID with its creator's process ID above it. A segment that finds no free slot is covered by the normal
 * exit and the sweep only. Lock-free; any thread, and the handler.
 */
const size_t fatalSlotCount = 1024;
std::atomic<uint64_t> fatalSlots[fatalSlotCount];
static_assert(std::atomic<uint64_t>::is_always_lock_free, "a signal handler reads the slots");

uint64_t slotValue(uint32_t id) {
    return static_cast<uint64_t>(static_cast<uint32_t>(getpid())) << 32 | id;
}

void addFatalSlot(uint32_t id) {
    const uint64_t value = slotValue(id);
    for (std::atomic<uint64_t> &slot : fatalSlots) {
        uint64_t empty = 0;
        if (slot.compare_exchange_strong(empty, value)) return;
    }
}

void removeFatalSlot(uint32_t id) {
    const uint64_t value = slotValue(id);
    for (std::atomic<uint64_t> &slot : fatalSlots) {
        uint64_t expected = value;
        if (slot.compare_exchange_strong(expected, 0)) return;
    }
}

const int fatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS};
// What each signal did before; written once before the handlers are installed, then only read.
struct sigaction previousActions[sizeof fatalSignals / sizeof fatalSignals[0]];

// Inside the handler: only async-signal-safe calls (getpid, unlink, sigaction, raise).
void unlinkOwnSegments() {
    const uint32_t self = static_cast<uint32_t>(getpid());
    char path[] = "/dev/shm/ryn-surface-00000000";
    const size_t digits = sizeof path - 1 - 8;
    for (std::atomic<uint64_t> &slot : fatalSlots) {
        uint64_t value = slot.load(std::memory_order_relaxed);
        if (!value || static_cast<uint32_t>(value >> 32) != self) continue;
        uint32_t id = static_cast<uint32_t>(value);
        for (int i = 7; i >= 0; --i, id >>= 4)
            path[digits + static_cast<size_t>(i)] = "0123456789abcdef"[id & 0xf];
        unlink(path);  // what shm_unlink does with the name; unlink is async-signal-safe
    }
}

void onFatalSignal(int signalNumber, siginfo_t *info, void *) {
    unlinkOwnSegments();
    // Hand the signal on as if we had never been there: restore what was installed before and let it act.
    for (size_t i = 0; i < sizeof fatalSignals / sizeof fatalSignals[0]; ++i)
        if (fatalSignals[i] == signalNumber) sigaction(signalNumber, &previousActions[i], nullptr);
    // A fault the kernel raised comes back when the instruction runs again; one sent (kill, raise, abort) doesn't.
    if (info->si_code <= 0) raise(signalNumber);
}

void installExitCleanup() {
    atexit([] { SegmentRegistry::instance().unlinkAll(); });
    for (size_t i = 0; i < sizeof fatalSignals / sizeof fatalSignals[0]; ++i)
        sigaction(fatalSignals[i], nullptr, &previousActions[i]);
    for (size_t i = 0; i < sizeof fatalSignals / sizeof fatalSignals[0]; ++i) {
        // Someone who ignores the signal keeps it ignored.
        if (!(previousActions[i].sa_flags & SA_SIGINFO) && previousActions[i].sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_sigaction = onFatalSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigaction(fatalSignals[i], &action, nullptr);
    }
}

}  // namespace

namespace ryn::gl {

void registerSegment(uint32_t id) {
    static std::once_flag installed;  // the exit handler and the fatal-signal handlers, once per process
    std::call_once(installed, installExitCleanup);
    SegmentRegistry::instance().add(id);
    addFatalSlot(id);
}

bool unregisterSegment(uint32_t id) {
    removeFatalSlot(id);
    return SegmentRegistry::instance().remove(id);
}

}  // namespace ryn::gl
