// Private to bench/: the rings program as a user's shader file, for whole-process benchmarks that run
// `ryn-runner render --shader FILE` on the picture the in-process benchmarks draw.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "render_rings.h"

namespace ryn::bench {

/// The rings program (the text after the node's header) in a temporary file, removed when this goes. `path` is
/// empty when the file couldn't be written.
struct RingsFile {
    std::string path;
    RingsFile() {
        char name[] = "/tmp/ryn-bench-rings-XXXXXX";
        const int fd = mkstemp(name);
        if (fd < 0) return;
        const std::string whole = ringsFragmentSource;
        const size_t body = whole.find("#line 0\n");
        const std::string program = body == std::string::npos ? whole : whole.substr(body + 8);
        if (write(fd, program.data(), program.size()) == static_cast<ssize_t>(program.size())) path = name;
        close(fd);
        if (path.empty()) unlink(name);
    }
    ~RingsFile() {
        if (!path.empty()) unlink(path.c_str());
    }
    RingsFile(const RingsFile &) = delete;
    RingsFile &operator=(const RingsFile &) = delete;
};

}  // namespace ryn::bench
