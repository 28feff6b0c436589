// Private to host/dispatch: the pause a thread takes between looks while it spins or watches.
#pragma once

namespace ryn {

/// Tells the processor this thread is waiting in a loop (fewer pipeline flushes, the other hyper-thread runs).
inline void relaxCpu() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

}  // namespace ryn
