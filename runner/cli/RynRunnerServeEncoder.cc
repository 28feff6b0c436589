/*
 * Turns submitted frames into published frame messages on a worker thread. submit() swaps a frame
 * into the single waiting slot and wakes the worker. The worker swaps it out and encodes it as
 * JPEG with the lock released. It then prefixes the 16-byte header, keeps the encoded frame as the
 * snapshot and hands the message to the hub. snapshotPng() converts that snapshot to PNG. One
 * mutex guards both slots, and buffers change hands by swapping rather than copying.
 */
#include "RynRunnerServeEncoder.h"

#include <string.h>

#include "RynRunnerServeImageCoding.h"

namespace ryn::cli {

namespace {

// Writes the low `bytes` bytes of `value`, least significant first: 258 with 4 bytes gives 02 01
// 00 00.
void appendLittleEndian(std::string &out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xff);
}

}  // namespace

FrameEncoder::FrameEncoder(ViewerHub &hub, Terminal &terminal, int quality)
    : hub(hub), terminal(terminal), quality(quality), worker([this] { run(); }) {}

FrameEncoder::~FrameEncoder() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Set under the lock so that the worker cannot miss it between its check and its wait; the
        // worker then returns without encoding a frame still waiting.
        stopping = true;
        changed.notify_all();
    }
    worker.join();
}

uint32_t FrameEncoder::submit(SurfacePixels &frame, double time) {
    std::lock_guard<std::mutex> lock(mutex);
    // The caller gets the previous waiting buffer back to reuse; since `number` counts every
    // submit, a frame replaced before encoding leaves a gap in the numbers.
    std::swap(waiting, frame);
    waitingTime = time;
    waitingNumber = ++number;
    hasWaiting = true;
    changed.notify_all();
    return waitingNumber;
}

bool FrameEncoder::snapshotPng(std::string &png, double &time) {
    // Converted here, on the asking thread: plain colours, top row first, as render writes PNG files.
    RgbaFrame frame;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!hasLast) return false;
        convertSurfacePixels(last.bgraBottomUp.data(), last.width, last.height, frame);
        time = lastTime;
    }
    std::string error;
    return encodePngInMemory(frame, png, error);
}

void FrameEncoder::run() {
    SurfacePixels frame;
    std::string jpeg, error;
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        changed.wait(lock, [this] { return stopping || hasWaiting; });
        if (stopping) return;
        std::swap(frame, waiting);
        const double time = waitingTime;
        const uint32_t frameNumber = waitingNumber;
        hasWaiting = false;
        // Unlocked while libjpeg works, so submit() and snapshotPng() never wait on an encode.
        lock.unlock();
        bool encoded = encodeJpeg(frame, quality, jpeg, error);
        if (!encoded) terminal.printError(error);
        lock.lock();
        // A failed encode publishes nothing and keeps the previous snapshot.
        if (!encoded) continue;
        auto message = std::make_shared<std::string>();
        message->reserve(frameHeaderBytes + jpeg.size());
        uint64_t timeBits = 0;
        // The double's bits are copied rather than converted, so the page can read them back as
        // the same IEEE value.
        memcpy(&timeBits, &time, sizeof timeBits);
        appendLittleEndian(*message, timeBits, 8);
        appendLittleEndian(*message, frameNumber, 4);
        appendLittleEndian(*message, 0, 4);
        message->append(jpeg);
        // The encoded frame becomes the snapshot; its old buffer is reused for the next.
        std::swap(last, frame);
        lastTime = time;
        hasLast = true;
        hub.publishFrame(std::move(message), frameNumber);
    }
}

}  // namespace ryn::cli
