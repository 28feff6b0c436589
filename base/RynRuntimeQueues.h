// This file is private to base/: how the runtime names and creates its serial dispatch queues.
#pragma once

#include <type_traits>

#include "RynDispatch.h"
#include "RynEventLoop.h"

/// Every runtime queue label is this prefix followed by the queue's own suffix ("runtime.threadPool").
#define RYN_RUNTIME_QUEUE_LABEL(suffix) ("ryn." suffix)

namespace ryn {

/// The attribute of serial queues that run user-facing work (trigger queues, the runtime's guard queues).
inline RynDispatchQueueAttribute runtimeQueueAttribute() {
    return RynEventLoop_getDispatchInteractiveAttribute();
}

/// Runs `work` on the serial `queue` and returns after it has run. Takes the closure by reference, so that
/// guarding a few statements costs no allocation.
template <typename Work>
void syncOn(RynDispatchQueue *queue, Work &&work) {
    using Closure = typename std::remove_reference<Work>::type;
    RynDispatch_syncF(queue, const_cast<void *>(static_cast<const void *>(&work)),
                      [](void *closure) { (*static_cast<Closure *>(closure))(); });
}

}  // namespace ryn
