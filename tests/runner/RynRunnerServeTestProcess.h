// Private to the ryn-runner serve tests and benchmark: `ryn-runner serve` running as a child process, with the port
// and token read from the address it prints.
#pragma once

#include <string>
#include <vector>

#include "RynRunnerCliTestSupport.h"

namespace ryn::test {

/// The serve tests' programs. timeShader's red is the fraction of its time: a frame shows when it was made.
inline const char *const timeShader =
    "void mainImage(out vec4 fragColor, in vec2 fragCoord) {\n"
    "    fragColor = vec4(fract(iTime), 0.0, 0.0, 1.0);\n"
    "}\n";
inline const char *const greenShader =
    "void mainImage(out vec4 fragColor, in vec2 fragCoord) {\n"
    "    fragColor = vec4(0.0, 1.0, 0.0, 1.0);\n"
    "}\n";
inline const char *const blueShader =
    "void mainImage(out vec4 fragColor, in vec2 fragCoord) {\n"
    "    fragColor = vec4(0.0, 0.0, 1.0, 1.0);\n"
    "}\n";
/// Line 2 lacks its semicolon: the compiler reports line 3, where it noticed.
inline const char *const brokenShader =
    "void mainImage(out vec4 fragColor, in vec2 fragCoord) {\n"
    "    fragColor = vec4(1.0, 1.0, 0.0, 1.0)\n"
    "}\n";

class ServeProcess {
public:
    /// Starts `ryn-runner serve --port 0 ARGUMENTS...` and waits for its address.
    explicit ServeProcess(const std::vector<std::string> &arguments) : process(withPort(arguments)) {
        ready = waitUntil(
            [&] {
                std::string output = process.standardOutput();
                size_t end = output.find('\n');
                if (end == std::string::npos) return false;
                address = output.substr(0, end);
                return true;
            },
            std::chrono::seconds(30));
        if (!ready) return;
        // http://127.0.0.1:PORT/?token=TOKEN
        size_t colon = address.rfind(':');
        port = std::stoi(address.substr(colon + 1));
        token = address.substr(address.find("token=") + 6);
    }

    bool ready = false;
    std::string address;
    std::string token;
    int port = 0;
    CliProcess process;

private:
    static std::vector<std::string> withPort(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"serve", "--port", "0"});
        return arguments;
    }
};

}  // namespace ryn::test
