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

}  // namespace

OutputForwarder::~OutputForwarder() {
    finish(std::chrono::milliseconds(0));
}

bool OutputForwarder::open(std::string &error) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        error = std::string("couldn't create a pipe: ") + strerror(errno);
        return false;
    }
    readEnd = ends[0];
    writeEnd = ends[1];
    return true;
}

void OutputForwarder::start(Terminal &terminal) {
    if (writeEnd >= 0) close(writeEnd);
    writeEnd = -1;
    if (readEnd >= 0) reader = std::thread([this, &terminal] { forward(terminal); });
}

void OutputForwarder::finish(std::chrono::milliseconds timeout) {
    stopAfter.store(nowNanoseconds() + std::chrono::duration_cast<std::chrono::nanoseconds>(timeout).count());
    if (reader.joinable()) reader.join();
    if (readEnd >= 0) close(readEnd);
    if (writeEnd >= 0) close(writeEnd);
    readEnd = writeEnd = -1;
}

void OutputForwarder::forward(Terminal &terminal) {
    std::string pending;
    char buffer[4096];
    auto emit = [&](const std::string &line) {
        if (line.find("Error") != std::string::npos) errors.fetch_add(1);
        terminal.printLine(line);
    };
    for (;;) {
        long long deadline = stopAfter.load();
        if (deadline >= 0 && nowNanoseconds() > deadline) break;
        struct pollfd descriptor = {readEnd, POLLIN, 0};
        int ready = poll(&descriptor, 1, 50);
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;
        ssize_t count = read(readEnd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;  // the composition and everything it started have closed their ends
        pending.append(buffer, static_cast<size_t>(count));
        for (size_t newline; (newline = pending.find('\n')) != std::string::npos;) {
            emit(pending.substr(0, newline));
            pending.erase(0, newline + 1);
        }
    }
    if (!pending.empty()) emit(pending);
}

}  // namespace ryn::cli
