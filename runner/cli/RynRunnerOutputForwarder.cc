/*
 * Passes the composition's output to the Terminal line by line from a reader thread. open() makes
 * two pipes: the output pipe the composition writes to, and a wake pipe through which holdBack()
 * and finish() rouse the reader blocked in poll. start() runs forward() on the reader, which
 * splits what arrives at newlines and prints each line, or keeps it in `held` once holding.
 * holdBack() and the reader meet under `mutex`: the request is acknowledged through `holding` and
 * `changed`, and `ended` releases a waiter when the reader stops. finish() sets a deadline, wakes
 * and joins the reader, closes all four descriptors and hands over the held lines.
 */
#include "RynRunnerOutputForwarder.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <string.h>
#include <unistd.h>

namespace ryn::cli {

namespace {

long long nowNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void closeDescriptor(int &descriptor) {
    if (descriptor >= 0) close(descriptor);
    descriptor = -1;
}

}  // namespace

OutputForwarder::~OutputForwarder() {
    // The deadline is already reached, so the reader stops at its next check of the clock and
    // lines still unread are dropped.
    finish(std::chrono::milliseconds(0));
}

bool OutputForwarder::open(std::string &error) {
    int output[2], wake[2];
    if (pipe2(output, O_CLOEXEC) != 0) {
        error = std::string("couldn't create a pipe: ") + strerror(errno);
        return false;
    }
    if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        error = std::string("couldn't create a pipe: ") + strerror(errno);
        close(output[0]);
        close(output[1]);
        return false;
    }
    readEnd = output[0];
    writeEnd = output[1];
    // The reader takes what is there and never waits inside read.
    fcntl(readEnd, F_SETFL, O_NONBLOCK);
    wakeRead = wake[0];
    wakeWrite = wake[1];
    return true;
}

void OutputForwarder::start(Terminal &terminal) {
    // The runner must drop its copy of the write end, or a read would never return 0 even after
    // the composition and its children close theirs.
    closeDescriptor(writeEnd);
    if (readEnd >= 0) reader = std::thread([this, &terminal] { forward(terminal); });
}

void OutputForwarder::holdBack() {
    if (!reader.joinable()) return;
    std::unique_lock<std::mutex> lock(mutex);
    holdRequested = true;
    char byte = 1;
    ssize_t written = write(wakeWrite, &byte, 1);
    (void)written;  // a full pipe wakes the reader as well
    // The reader acknowledges once it has forwarded what was written before; or it has ended.
    changed.wait(lock, [this] { return holding || ended; });
}

std::vector<std::string> OutputForwarder::finish(std::chrono::milliseconds timeout) {
    // Stored before the wake byte so the woken reader sees it; a 200 ms timeout gives a deadline
    // 200,000,000 ns after now.
    stopAfter.store(nowNanoseconds() + std::chrono::duration_cast<std::chrono::nanoseconds>(timeout).count());
    if (wakeWrite >= 0) {
        char byte = 1;
        ssize_t written = write(wakeWrite, &byte, 1);
        (void)written;
    }
    // Joined before the descriptors close, because the reader polls and reads them until it
    // returns.
    if (reader.joinable()) reader.join();
    closeDescriptor(readEnd);
    closeDescriptor(writeEnd);
    closeDescriptor(wakeRead);
    closeDescriptor(wakeWrite);
    std::lock_guard<std::mutex> lock(mutex);
    return std::move(held);
}

void OutputForwarder::emit(const std::string &line, Terminal &terminal) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The flag is read under the lock, but the line is printed outside it.
        if (holding) {
            held.push_back(line);
            return;
        }
    }
    terminal.printLine(line);
}

bool OutputForwarder::readAvailable(std::string &pending, Terminal &terminal) {
    char buffer[4096];
    for (;;) {
        ssize_t count = read(readEnd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        // EAGAIN means the pipe is empty for now but still open; any other error ends reading as
        // the pipe's end does.
        if (count < 0) return errno == EAGAIN;
        if (count == 0) return false;  // the composition and everything it started have closed their ends
        pending.append(buffer, static_cast<size_t>(count));
        // For example, pending "ab\ncd" prints "ab" and keeps "cd" for the next read.
        for (size_t newline; (newline = pending.find('\n')) != std::string::npos;) {
            emit(pending.substr(0, newline), terminal);
            pending.erase(0, newline + 1);
        }
    }
}

void OutputForwarder::forward(Terminal &terminal) {
    std::string pending;
    for (;;) {
        int timeout = -1;
        long long deadline = stopAfter.load();
        if (deadline >= 0) {
            // Whole milliseconds left, rounded down, become poll's timeout; the loop ends only
            // once the deadline has passed.
            long long left = (deadline - nowNanoseconds()) / 1000000;
            if (left < 0) break;
            timeout = static_cast<int>(left);
        }
        struct pollfd descriptors[2] = {{readEnd, POLLIN, 0}, {wakeRead, POLLIN, 0}};
        int ready = poll(descriptors, 2, timeout);
        // An interrupted poll just goes round again; any other failure stops the reader.
        if (ready < 0 && errno != EINTR) break;
        if (descriptors[1].revents & POLLIN) {
            char bytes[16];
            // The wake bytes are drained so the next poll doesn't return at once.
            while (read(wakeRead, bytes, sizeof bytes) > 0) {
            }
            // The pipe is read first, so what the composition wrote before holdBack() is printed
            // before the hold is acknowledged.
            bool open = readAvailable(pending, terminal);
            std::lock_guard<std::mutex> lock(mutex);
            if (holdRequested && !holding) {
                // Everything written before the request is out; a partial line belongs to it too.
                if (!pending.empty()) terminal.printLine(pending);
                pending.clear();
                holding = true;
                changed.notify_all();
            }
            if (!open) break;
        }
        // POLLHUP and POLLERR also lead to a read, whose zero or error result ends the loop.
        if ((descriptors[0].revents & (POLLIN | POLLHUP | POLLERR)) && !readAvailable(pending, terminal)) break;
    }
    // A last line without a newline is still shown, or held if holding.
    if (!pending.empty()) emit(pending, terminal);
    std::lock_guard<std::mutex> lock(mutex);
    // A holdBack() still waiting needs no more lines forwarded: there will be none.
    ended = true;
    changed.notify_all();
}

}  // namespace ryn::cli
