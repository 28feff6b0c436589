// Helpers of the ryn-runner tests (private to tests/runner): running the real executable as a user does, with its
// standard input, output and error in pipes; reading back the PNG files it writes; scratch folders.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "RynIoSurface.h"
#include "RynRunnerTestSupport.h"
#include "RynSharedSurfaceSegments.h"
#include "RynTestSupport.h"

namespace ryn::test {

/// Whether the build has the real composition (the tests that render need it).
inline bool haveComposition() {
#ifdef RYN_COMPOSITION
    return access(RYN_COMPOSITION, X_OK) == 0;
#else
    return false;
#endif
}

#define RYN_REQUIRE_COMPOSITION()                                                         \
    do {                                                                                  \
        if (!ryn::test::haveComposition()) GTEST_SKIP() << "ryn-composition isn't built"; \
    } while (0)

/// ryn-runner running as a child process. Its output is collected while it runs; the destructor kills and reaps it
/// if it is still running.
class CliProcess {
public:
    /// Starts ryn-runner with `arguments`; `input` is written to its standard input, which is then closed (unless
    /// `keepInputOpen`).
    explicit CliProcess(const std::vector<std::string> &arguments, const std::string &input = "",
                        bool keepInputOpen = false, const std::string &workingDirectory = "") {
        int in[2], out[2], err[2];
        if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) {
            ADD_FAILURE() << "no pipes";
            return;
        }
        std::vector<std::string> all = {RYN_RUNNER_EXECUTABLE};
        all.insert(all.end(), arguments.begin(), arguments.end());
        std::vector<char *> argv;
        for (std::string &argument : all)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        pid = fork();
        if (pid == 0) {
            dup2(in[0], STDIN_FILENO);
            dup2(out[1], STDOUT_FILENO);
            dup2(err[1], STDERR_FILENO);
            if (!workingDirectory.empty() && chdir(workingDirectory.c_str()) != 0) _exit(126);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        close(err[1]);
        inputEnd = in[1];
        if (!input.empty()) {
            size_t done = 0;
            while (done < input.size()) {
                ssize_t n = write(inputEnd, input.data() + done, input.size() - done);
                if (n <= 0) break;
                done += static_cast<size_t>(n);
            }
        }
        if (!keepInputOpen) closeInput();
        reader = std::thread([this, outFd = out[0], errFd = err[0]] { collect(outFd, errFd); });
    }

    ~CliProcess() {
        if (pid > 0 && !ended) {
            kill(pid, SIGKILL);
            wait(std::chrono::seconds(10));
        }
        closeInput();
        if (reader.joinable()) reader.join();
    }

    void closeInput() {
        if (inputEnd >= 0) close(inputEnd);
        inputEnd = -1;
    }

    /// Writes more to standard input (kept open by `keepInputOpen`); false when it can't.
    bool writeInput(const std::string &input) {
        size_t done = 0;
        while (inputEnd >= 0 && done < input.size()) {
            ssize_t n = write(inputEnd, input.data() + done, input.size() - done);
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
        return done == input.size();
    }

    void signal(int number) { kill(pid, number); }
    pid_t processId() const { return pid; }

    /// Waits for the process to end (failing the test after `timeout`) and for its output; returns the exit
    /// status, or 128 + the signal that ended it, or -1 when it didn't end in time.
    int wait(std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
        if (ended) return status;
        int raw = 0;
        bool done = waitUntil(
            [&] {
                pid_t result = waitpid(pid, &raw, WNOHANG);
                return result == pid;
            },
            timeout);
        if (!done) {
            ADD_FAILURE() << "ryn-runner didn't end within " << timeout.count() << " ms; its error output so far:\n"
                          << standardError();
            return -1;
        }
        ended = true;
        status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        if (reader.joinable()) reader.join();
        return status;
    }

    std::string standardOutput() {
        std::lock_guard<std::mutex> hold(mutex);
        return output;
    }
    std::string standardError() {
        std::lock_guard<std::mutex> hold(mutex);
        return errors;
    }

private:
    void collect(int outFd, int errFd) {
        struct pollfd descriptors[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
        int open = 2;
        char buffer[65536];
        while (open > 0) {
            if (poll(descriptors, 2, -1) < 0) continue;
            for (int i = 0; i < 2; ++i) {
                if (descriptors[i].fd < 0 || !(descriptors[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                ssize_t n = read(descriptors[i].fd, buffer, sizeof buffer);
                if (n <= 0) {
                    close(descriptors[i].fd);
                    descriptors[i].fd = -1;
                    --open;
                    continue;
                }
                std::lock_guard<std::mutex> hold(mutex);
                (i == 0 ? output : errors).append(buffer, static_cast<size_t>(n));
            }
        }
    }

    pid_t pid = -1;
    int inputEnd = -1;
    bool ended = false;
    int status = -1;
    std::thread reader;
    std::mutex mutex;  ///< guards output and errors
    std::string output;
    std::string errors;
};

/// Runs ryn-runner to the end; returns its exit status and fills the outputs.
inline int runCli(const std::vector<std::string> &arguments, std::string *output = nullptr,
                  std::string *errors = nullptr, const std::string &input = "",
                  std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
    CliProcess process(arguments, input);
    int status = process.wait(timeout);
    if (output) *output = process.standardOutput();
    if (errors) *errors = process.standardError();
    return status;
}

/// `errors` without the composition's own log lines ("[  0.112431] ..."): what ryn-runner itself printed. The
/// composition may note housekeeping that other tests running beside this one caused (a segment a killed process left
/// behind, swept as it starts).
inline std::string withoutCompositionLog(const std::string &errors) {
    std::string kept;
    size_t start = 0;
    while (start < errors.size()) {
        size_t end = errors.find('\n', start);
        end = end == std::string::npos ? errors.size() : end + 1;
        const std::string line = errors.substr(start, end - start);
        const size_t close = line.find("] ");
        const bool isLogLine =
            line.rfind("[", 0) == 0 && close != std::string::npos && line.find_first_not_of(" 0123456789.", 1) == close;
        if (!isLogLine) kept += line;
        start = end;
    }
    return kept;
}

/// An RGBA PNG file as read back: its header and, for the depth of `Channel` (8 or 16 bits), its channels, top row
/// first, in the machine's byte order.
template <typename Channel>
struct RgbaPng {
    bool ok = false;
    unsigned width = 0;
    unsigned height = 0;
    int bitDepth = 0;
    int colorType = 0;
    std::vector<Channel> rgba;

    const Channel *pixel(unsigned x, unsigned y) const { return rgba.data() + (y * width + x) * 4; }
};
using PngImage = RgbaPng<unsigned char>;
using DeepPng = RgbaPng<uint16_t>;

/// Reads an RGBA PNG file of `Channel`'s depth exactly as stored (no gamma or alpha processing); other kinds come
/// back with their header only and `ok` false.
template <typename Channel>
RgbaPng<Channel> readRgbaPng(const std::string &path) {
    RgbaPng<Channel> image;
    FILE *file = fopen(path.c_str(), "rb");
    if (!file) return image;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        fclose(file);
        image.ok = false;
        return image;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    image.width = png_get_image_width(png, info);
    image.height = png_get_image_height(png, info);
    image.bitDepth = png_get_bit_depth(png, info);
    image.colorType = png_get_color_type(png, info);
    if (image.bitDepth == 8 * static_cast<int>(sizeof(Channel)) && image.colorType == PNG_COLOR_TYPE_RGB_ALPHA) {
        if (sizeof(Channel) == 2) png_set_swap(png);  // to the machine's byte order
        image.rgba.resize(static_cast<size_t>(image.width) * image.height * 4);
        std::vector<png_bytep> rows(image.height);
        for (unsigned y = 0; y < image.height; ++y)
            rows[y] = reinterpret_cast<png_bytep>(image.rgba.data() + static_cast<size_t>(y) * image.width * 4);
        png_read_image(png, rows.data());
        png_read_end(png, nullptr);
        image.ok = true;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    fclose(file);
    return image;
}

/// An 8-bit RGBA PNG file (see readRgbaPng).
inline PngImage readPng(const std::string &path) {
    return readRgbaPng<unsigned char>(path);
}

/// A 16-bit RGBA PNG file (see readRgbaPng).
inline DeepPng readDeepPng(const std::string &path) {
    return readRgbaPng<uint16_t>(path);
}

/// A folder of its own for a test, removed with everything in it afterwards.
class ScratchFolder {
public:
    ScratchFolder() {
        char pattern[] = "/tmp/ryn-cli-test-XXXXXX";
        path = mkdtemp(pattern) ? pattern : "";
        EXPECT_FALSE(path.empty());
    }
    ~ScratchFolder() { removeTree(path); }
    std::string operator/(const std::string &name) const { return path + "/" + name; }

    /// The names in `folder` (below this one), sorted.
    std::vector<std::string> list(const std::string &folder = "") const {
        std::vector<std::string> names;
        if (DIR *entries = opendir((folder.empty() ? path : path + "/" + folder).c_str())) {
            while (struct dirent *entry = readdir(entries))
                if (entry->d_name[0] != '.') names.push_back(entry->d_name);
            closedir(entries);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string path;

private:
    static void removeTree(const std::string &folder) {
        if (folder.empty()) return;
        if (DIR *entries = opendir(folder.c_str())) {
            while (struct dirent *entry = readdir(entries)) {
                std::string name = entry->d_name;
                if (name == "." || name == "..") continue;
                std::string child = folder + "/" + name;
                struct stat status;
                if (lstat(child.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
                    removeTree(child);
                else
                    unlink(child.c_str());
            }
            closedir(entries);
        }
        rmdir(folder.c_str());
    }
};

inline void writeFile(const std::string &path, const std::string &contents) {
    FILE *file = fopen(path.c_str(), "wb");
    ASSERT_TRUE(file) << path;
    fwrite(contents.data(), 1, contents.size(), file);
    fclose(file);
}

/// The child process of `parent` (found through /proc), or -1: the composition a ryn-runner started.
inline pid_t childProcessOf(pid_t parent) {
    pid_t found = -1;
    if (DIR *entries = opendir("/proc")) {
        while (struct dirent *entry = readdir(entries)) {
            std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
            std::string line;
            if (!std::getline(stat, line)) continue;
            // pid (name) state ppid ...: the name may hold spaces, so read after its closing parenthesis.
            size_t close = line.rfind(')');
            if (close == std::string::npos) continue;
            std::istringstream rest(line.substr(close + 1));
            std::string state;
            pid_t itsParent = 0;
            rest >> state >> itsParent;
            if (itsParent == parent) found = atoi(entry->d_name);
        }
        closedir(entries);
    }
    return found;
}

}  // namespace ryn::test
