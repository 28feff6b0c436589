// Private to the ryn-runner serve browser tests: Debian's chromium, headless, driven over its DevTools protocol on a
// pipe (--remote-debugging-pipe: JSON messages ended by a zero byte, commands on descriptor 3, answers on 4), so the
// tests need no other tooling. It runs in a process group of its own, removed with everything it started.
#pragma once

#include <fcntl.h>
#include <json-c/json.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "RynRunnerCliTestSupport.h"

namespace ryn::test {

// Owns one chromium process group and the two DevTools pipe ends; `pending` and `lastId` carry the
// pipe's state from one call() to the next.
class HeadlessBrowser {
public:
    static constexpr const char *executable = "/usr/bin/chromium";

    /// Starts the browser; `why()` says what went wrong when `ready()` is false.
    HeadlessBrowser() {
        // Returning before the fork leaves pid at -1, so the destructor neither sends
        // Browser.close nor kills anything.
        if (access(executable, X_OK) != 0) {
            problem = std::string(executable) + " isn't installed (scripts/install-deps.sh installs it)";
            return;
        }
        // O_CLOEXEC keeps the parent's ends of the pipes from staying open in the browser after
        // exec.
        int commands[2], answers[2];
        if (pipe2(commands, O_CLOEXEC) || pipe2(answers, O_CLOEXEC)) {
            problem = "no pipes";
            return;
        }
        // `folder` is a member, so it is constructed, and its path exists, before this body runs.
        const std::string profile = "--user-data-dir=" + folder.path;
        std::vector<std::string> arguments = {executable,
                                              "--headless",
                                              "--no-sandbox",
                                              "--disable-gpu",
                                              "--remote-debugging-pipe",
                                              "--no-first-run",
                                              "--no-default-browser-check",
                                              "--disable-extensions",
                                              "--disable-background-networking",
                                              "--disable-component-update",
                                              "--disable-sync",
                                              "--mute-audio",
                                              "--password-store=basic",
                                              "--use-mock-keychain",
                                              profile,
                                              "about:blank"};
        // argv points into the strings of `arguments`, which stay alive until execv, because both
        // are in this scope.
        std::vector<char *> argv;
        for (std::string &argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        pid = fork();
        if (pid == 0) {
            // Both child and parent call setpgid, so the group exists whichever of them runs
            // first; the destructor's kill(-pid) relies on it.
            setpgid(0, 0);
            // Descriptors 3 and 4, as the browser expects; the pipes' other descriptors close on exec.
            int in = dup(commands[0]), out = dup(answers[1]);
            dup2(in, 3);
            dup2(out, 4);
            int quiet = ::open("/dev/null", O_RDWR);
            dup2(quiet, STDOUT_FILENO);
            dup2(quiet, STDERR_FILENO);
            execv(executable, argv.data());
            // If execv fails, _exit ends the child without running the parent's atexit handlers or
            // flushing its buffers.
            _exit(127);
        }
        setpgid(pid, pid);
        // The parent closes the child's ends, so a read returns end-of-file once the browser
        // exits.
        close(commands[0]);
        close(answers[1]);
        toBrowser = commands[1];
        fromBrowser = answers[0];
        std::string version;
        // Browser.getVersion only probes that the browser answers on the pipe; the first start may
        // take long, hence 30 seconds.
        if (!call("Browser.getVersion", "{}", "", &version, std::chrono::seconds(30)))
            problem = "chromium doesn't answer on its DevTools pipe: " + error;
    }

    // Browser.close is sent only if the browser answered at startup. The whole group is then
    // killed and the browser reaped, so no zombie is left.
    ~HeadlessBrowser() {
        if (pid > 0) {
            if (problem.empty()) call("Browser.close", "{}", "", nullptr, std::chrono::seconds(5));
            kill(-pid, SIGKILL);
            int status = 0;
            waitpid(pid, &status, 0);
        }
        if (toBrowser >= 0) close(toBrowser);
        if (fromBrowser >= 0) close(fromBrowser);
    }
    HeadlessBrowser(const HeadlessBrowser &) = delete;
    HeadlessBrowser &operator=(const HeadlessBrowser &) = delete;

    bool ready() const { return problem.empty(); }
    const std::string &why() const { return problem; }
    const std::string &lastError() const { return error; }

    /// Opens `url` in a new tab and attaches to it; later evaluations run there. False with lastError() set.
    bool open(const std::string &url) {
        std::string result;
        // flatten:true makes the tab's commands travel on the same pipe, tagged with the sessionId
        // that attachToTarget returns.
        if (!call("Target.createTarget", "{\"url\":" + jsonText(url) + "}", "", &result)) return false;
        std::string target = member(result, "targetId");
        if (!call("Target.attachToTarget", "{\"targetId\":" + jsonText(target) + ",\"flatten\":true}", "", &result))
            return false;
        session = member(result, "sessionId");
        return !session.empty();
    }

    /// Evaluates `expression` in the page (awaiting a promise) and returns its value as JSON text; empty when it
    /// throws or the call fails.
    std::string evaluate(const std::string &expression) {
        std::string result;
        if (!call("Runtime.evaluate",
                  "{\"expression\":" + jsonText(expression) + ",\"returnByValue\":true,\"awaitPromise\":true}", session,
                  &result))
            return "";
        json_object *parsed = json_tokener_parse(result.c_str());
        json_object *outcome = nullptr, *value = nullptr, *thrown = nullptr;
        std::string text;
        if (json_object_object_get_ex(parsed, "exceptionDetails", &thrown))
            error = json_object_to_json_string(thrown);
        else if (json_object_object_get_ex(parsed, "result", &outcome) &&
                 json_object_object_get_ex(outcome, "value", &value))
            text = json_object_to_json_string_ext(value, JSON_C_TO_STRING_PLAIN | JSON_C_TO_STRING_NOSLASHESCAPE);
        json_object_put(parsed);
        return text;
    }

    /// Evaluates `expression` until it is true; false after `timeout`.
    bool waitForTrue(const std::string &expression, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        // Comparing with "true" means only the boolean true counts, not some other truthy value.
        return waitUntil([&] { return evaluate(expression) == "true"; }, timeout);
    }

private:
    // Quotes and escapes `text` through json-c, so a URL, an expression or a session id can be
    // spliced into a command.
    static std::string jsonText(const std::string &text) {
        json_object *string = json_object_new_string_len(text.data(), static_cast<int>(text.size()));
        std::string json = json_object_to_json_string_ext(string, JSON_C_TO_STRING_PLAIN);
        json_object_put(string);
        return json;
    }

    // Returns "" when the text doesn't parse or lacks the key; open() treats an empty sessionId as
    // failure.
    static std::string member(const std::string &json, const char *key) {
        json_object *parsed = json_tokener_parse(json.c_str());
        json_object *value = nullptr;
        std::string text;
        if (json_object_object_get_ex(parsed, key, &value)) text = json_object_get_string(value);
        json_object_put(parsed);
        return text;
    }

    /// Sends a command (to the tab `sessionId`, or the browser when empty) and waits for its answer; `result`
    /// gets the answer's result as JSON text. False with `error` set.
    bool call(const std::string &method, const std::string &params, const std::string &sessionId, std::string *result,
              std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        // Each command gets a new id, which is how its answer is told apart from events and from
        // answers to earlier, timed-out calls.
        const int id = ++lastId;
        std::string message = "{\"id\":" + std::to_string(id) + ",\"method\":\"" + method + "\",\"params\":" + params +
                              (sessionId.empty() ? "" : ",\"sessionId\":" + jsonText(sessionId)) + "}";
        // The zero byte ends the message on the pipe.
        message.push_back('\0');
        // write may accept only part of the message, so the loop continues from `done` until all
        // of it is written.
        for (size_t done = 0; done < message.size();) {
            ssize_t written = write(toBrowser, message.data() + done, message.size() - done);
            if (written <= 0) {
                error = "couldn't write to the browser";
                return false;
            }
            done += static_cast<size_t>(written);
        }
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            // Only complete, zero-ended messages are taken; a partial tail stays in `pending` for
            // the next read.
            for (size_t end; (end = pending.find('\0')) != std::string::npos;) {
                std::string answer = pending.substr(0, end);
                pending.erase(0, end + 1);
                json_object *parsed = json_tokener_parse(answer.c_str());
                json_object *answerId = nullptr, *value = nullptr;
                bool mine = json_object_object_get_ex(parsed, "id", &answerId) && json_object_get_int(answerId) == id;
                bool ok = false;
                if (mine) {
                    if (json_object_object_get_ex(parsed, "result", &value)) {
                        ok = true;
                        if (result) *result = json_object_to_json_string_ext(value, JSON_C_TO_STRING_PLAIN);
                    } else {
                        error = method + " failed: " + answer;
                    }
                }
                json_object_put(parsed);
                if (mine) return ok;  // events and older answers are passed over
            }
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                error = method + " got no answer in time";
                return false;
            }
            struct pollfd item = {fromBrowser, POLLIN, 0};
            // A poll timeout or interruption goes back to the top, where the remaining time is
            // worked out again and reaches zero once the deadline passes.
            if (poll(&item, 1, static_cast<int>(left.count())) <= 0) continue;
            char buffer[65536];
            ssize_t got = read(fromBrowser, buffer, sizeof buffer);
            // A read of 0 is end-of-file: the browser has exited or closed its end.
            if (got <= 0) {
                error = "the browser closed its pipe";
                return false;
            }
            pending.append(buffer, static_cast<size_t>(got));
        }
    }

    ScratchFolder folder;  ///< the browser's profile
    pid_t pid = -1;
    int toBrowser = -1;
    int fromBrowser = -1;
    int lastId = 0;
    // Bytes read but not yet used, kept across calls, so messages after a matched answer are not
    // lost.
    std::string pending;
    // Empty until open() succeeds; evaluate() sends to this tab, and an empty value addresses the
    // browser itself.
    std::string session;
    // Set only in the constructor and read by ready(); `error` is the last failure of any call.
    std::string problem;
    std::string error;
};

}  // namespace ryn::test
