/**
 * The runner's standard error: its own messages, the composition's forwarded lines and, when standard error is a
 * terminal, a progress line kept at the bottom. Every write goes through one lock, so lines from different threads
 * never mix and the progress line is cleared before a message and drawn again after it.
 *
 * Thread-safe.
 */
#pragma once

#include <functional>
#include <mutex>
#include <string>

namespace ryn::cli {

class Terminal {
public:
    /// `showProgress`: draw progress lines (only where standard error is a terminal).
    explicit Terminal(bool showProgress);
    ~Terminal();

    /// Writes `line` and a newline to standard error.
    void printLine(const std::string &line);
    /// Writes `prompt` without a newline (an interactive shell's prompt).
    void printPrompt(const std::string &prompt);
    /// Writes "ryn-runner: error: " and `message`.
    void printError(const std::string &message);
    /// Replaces the progress line (nothing when progress isn't shown).
    void setProgress(const std::string &line);
    /// Removes the progress line.
    void clearProgress();
    bool showsProgress() const { return progressShown; }
    /// Has `observer` see every line printLine() writes (the composition's forwarded messages among them), on the
    /// writing thread and under the terminal's lock, so it must be quick and must not print. Empty: none.
    void setLineObserver(std::function<void(const std::string &)> observer);

private:
    void writeLocked(const std::string &text);

    const bool progressShown;
    std::mutex mutex;      ///< guards standard error and `progress`
    std::string progress;  ///< the progress line on screen, empty when none
    /// Guarded by `mutex`.
    std::function<void(const std::string &)> lineObserver;
};

/// "a progress bar" of `done` out of `total`, `width` characters wide: "[=========>          ]".
std::string progressBar(long done, long total, int width);

}  // namespace ryn::cli
