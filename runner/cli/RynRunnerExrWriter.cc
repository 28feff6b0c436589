/*
 * Loads the EXR encoder by symbol name from its runner module and hands it an open file's
 * descriptor. prepareExrEncoder only tests that the load works. encodeExr checks the frame's
 * channel size first, then loads the encoder again on each call.
 */
#include "RynRunnerExrWriter.h"

#include "RynRunnerModules.h"

namespace ryn::cli {

namespace {

/// The module's entry point (runner/cli/exr/RynRunnerExrModule.cc).
using EncodeExr = bool (*)(int fd, const char *name, const RgbaFrame &frame, bool asFloat, std::string &error) noexcept;

EncodeExr loadEncoder(std::string &error) {
    std::string why;
    void *entry = loadRunnerModuleSymbol("ryn-runner-exr.so", "RynRunnerExr__encode", why);
    if (!entry) error = "couldn't load the EXR encoder: " + why;
    // A failed load gives a null pointer, which both callers test.
    return reinterpret_cast<EncodeExr>(entry);
}

}  // namespace

bool prepareExrEncoder(std::string &error) {
    return loadEncoder(error) != nullptr;
}

bool encodeExr(OutputFile &file, const RgbaFrame &frame, bool asFloat, std::string &error) {
    // Only 2-byte (half) or 4-byte (float) channels are accepted; an 8-bit frame is refused before
    // the module is loaded.
    if (frame.bytesPerChannel != 2 && frame.bytesPerChannel != 4) {
        error = "couldn't write " + file.path() + ": an EXR file is made from 16-bit or float frames";
        return false;
    }
    std::string why;
    EncodeExr encode = loadEncoder(why);
    // The encoder's own reason, written into `why`, is passed on after the file's path.
    if (!encode || !encode(file.descriptor(), file.path().c_str(), frame, asFloat, why)) {
        error = "couldn't write " + file.path() + ": " + why;
        return false;
    }
    return true;
}

}  // namespace ryn::cli
