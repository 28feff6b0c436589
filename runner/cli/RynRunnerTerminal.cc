/*
 * Sends every runner line to standard error under one mutex, keeping an optional progress line at
 * the bottom: a printed line first erases the progress line, then writes itself and a newline,
 * then redraws the progress text after it. Progress is drawn only when asked for at construction
 * and standard error is a terminal; progressBar() builds bar text for it.
 */
#include "RynRunnerTerminal.h"

#include <errno.h>
#include <unistd.h>

namespace ryn::cli {

namespace {

/// Return to the line's start and erase it.
const char *const eraseLine = "\r\033[K";

}  // namespace

Terminal::Terminal(bool showProgress) : progressShown(showProgress && isatty(STDERR_FILENO)) {}

Terminal::~Terminal() {
    clearProgress();
}

// Callers hold `mutex`. Partial writes continue where they stopped; EINTR retries, and any other
// failure drops the rest.
void Terminal::writeLocked(const std::string &text) {
    const char *bytes = text.data();
    size_t left = text.size();
    while (left > 0) {
        ssize_t written = write(STDERR_FILENO, bytes, left);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;  // nowhere left to say it
        bytes += written;
        left -= static_cast<size_t>(written);
    }
}

void Terminal::setLineObserver(std::function<void(const std::string &)> observer) {
    std::lock_guard<std::mutex> hold(mutex);
    lineObserver = std::move(observer);
}

void Terminal::printLine(const std::string &line) {
    std::lock_guard<std::mutex> hold(mutex);
    // The observer sees the line before it is written, still under the lock.
    if (lineObserver) lineObserver(line);
    std::string text = progress.empty() ? "" : eraseLine;
    text += line;
    text += '\n';
    text += progress;
    writeLocked(text);
}

void Terminal::printPrompt(const std::string &prompt) {
    std::lock_guard<std::mutex> hold(mutex);
    writeLocked(prompt);
}

void Terminal::printError(const std::string &message) {
    printLine("ryn-runner: error: " + message);
}

void Terminal::setProgress(const std::string &line) {
    // progressShown never changes, so it is read before locking.
    if (!progressShown) return;
    std::lock_guard<std::mutex> hold(mutex);
    progress = line;
    writeLocked(eraseLine + progress);
}

void Terminal::clearProgress() {
    if (!progressShown) return;
    std::lock_guard<std::mutex> hold(mutex);
    if (progress.empty()) return;
    progress.clear();
    writeLocked(eraseLine);
}

std::string progressBar(long done, long total, int width) {
    // The done share of width, truncated and capped: 5 of 10 at width 20 gives ten '=', a '>' and
    // nine spaces; a total of zero or less gives a full bar.
    int filled = total > 0 ? static_cast<int>(static_cast<double>(done) / total * width) : width;
    if (filled > width) filled = width;
    std::string bar = "[";
    bar.append(filled, '=');
    if (filled < width) {
        bar += '>';
        bar.append(width - filled - 1, ' ');
    }
    return bar + "]";
}

}  // namespace ryn::cli
