// The JSON forms of images, meshes and shaders as a peer may send them: inline values, "pointer" members (which
// must only ever find a live object of this process), and "ioSurface" members (which must only ever open a valid
// shared surface). The first byte picks the type. In the text, "@IMAGE" and "@MESH" stand for the address of a
// live image and mesh (and "@IMAGE+N" for a nearby address), so that the pointer checks meet real objects as well
// as random numbers.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "RynFuzzInput.h"
#include "RynHeap.h"
#include "RynImage.h"
#include "RynImagePrivate.h"
#include "RynList_RynImage.h"
#include "RynMesh.h"
#include "RynShader.h"

namespace {

RynImage liveImage;
RynMesh liveMesh;

/// Replaces every "@NAME" (optionally "+digits") with the decimal address `base` (plus the digits).
void substitute(std::string &text, const std::string &name, const void *base) {
    const std::string marker = "@" + name;
    for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at)) {
        size_t end = at + marker.size();
        uintptr_t address = reinterpret_cast<uintptr_t>(base);
        if (end < text.size() && text[end] == '+') {
            size_t digits = end + 1;
            while (digits < text.size() && digits - end < 8 && text[digits] >= '0' && text[digits] <= '9')
                ++digits;
            if (digits > end + 1) address += std::stoul(text.substr(end + 1, digits - end - 1));
            end = digits;
        }
        const std::string number = std::to_string(address);
        text.replace(at, end - at, number);
        at += number.size();
    }
}

template <typename T, typename Make, typename Print, typename Retain, typename Release>
void readValue(const std::string &text, Make make, Print print, Retain retain, Release release) {
    T value = make(text.c_str());
    retain(value);
    free(print(value));
    release(value);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    // The image keeps its pixels and frees them with `free`.
    uint8_t *pixels = static_cast<uint8_t *>(malloc(2 * 2 * 4));
    for (int i = 0; i < 2 * 2 * 4; ++i)
        pixels[i] = static_cast<uint8_t>(i * 37);
    liveImage = RynImage_makeFromBuffer(pixels, GL_BGRA, 2, 2, RynImageColorDepth_8, free);
    RynImage_retain(liveImage);
    liveMesh = RynMesh_makeQuad();
    RynMesh_retain(liveMesh);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    ryn::fuzz::Input input(data, size);
    const uint8_t kind = input.byte();
    std::string text = ryn::fuzz::untilZero(input.rest());
    substitute(text, "IMAGE", liveImage);
    substitute(text, "MESH", liveMesh);

    const unsigned long registeredBefore = RynHeap_countRegistered();
    const unsigned long imagesBefore = ryn::image::countLive();
    switch (kind % 4) {
        case 0:
            readValue<RynImage>(text, RynImage_makeFromString, RynImage_getSummary, RynImage_retain, RynImage_release);
            break;
        case 1:
            readValue<RynMesh>(text, RynMesh_makeFromString, RynMesh_getSummary, RynMesh_retain, RynMesh_release);
            break;
        case 2:
            readValue<RynShader>(text, RynShader_makeFromString, RynShader_getSummary, RynShader_retain,
                                 RynShader_release);
            break;
        case 3:
            readValue<RynList_RynImage>(text, RynList_RynImage_makeFromString, RynList_RynImage_getSummary,
                                        RynList_RynImage_retain, RynList_RynImage_release);
            break;
    }
    if (RynHeap_countRegistered() != registeredBefore || ryn::image::countLive() != imagesBefore) {
        fprintf(stderr, "objects leaked reading \"%s\"\n", text.c_str());
        abort();
    }
    return 0;
}
