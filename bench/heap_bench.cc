// Retain + release pairs per second from 2 threads, each on its own block, against the baseline of a plain
// atomic increment + decrement pair per thread on its own counter. Prints how many times slower the heap is.

#include <benchmark/benchmark.h>

#include "RynBenchRateReporter.h"

#include <atomic>
#include <cstdio>
#include <map>
#include <string>

#include "RynHeap.h"

namespace {

constexpr int threadCount = 2;

void BM_RynRetainRelease(benchmark::State &state) {
    // A block per thread, so that the threads only meet inside the heap's own bookkeeping.
    auto *block = new long(0);
    RynRegister(block, [](void *pointer) { delete static_cast<long *>(pointer); });
    RynRetain(block);  // the benchmark's hold: the pairs below never free it
    for (auto _ : state) {
        RynRetain(block);
        RynRelease(block);
    }
    RynRelease(block);
    state.SetItemsProcessed(state.iterations());
}

// Counters on separate cache lines, like distinct heap blocks.
struct alignas(64) PaddedCounter {
    std::atomic<long> value{0};
};
PaddedCounter counters[threadCount];

void BM_AtomicIncrementDecrement(benchmark::State &state) {
    std::atomic<long> &counter = counters[state.thread_index()].value;
    for (auto _ : state) {
        counter.fetch_add(1);
        counter.fetch_sub(1);
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_RynRetainRelease)->Threads(threadCount)->UseRealTime();
BENCHMARK(BM_AtomicIncrementDecrement)->Threads(threadCount)->UseRealTime();

}  // namespace

int main(int argc, char **argv) {
    ryn::bench::RateReporter reporter;
    if (!ryn::bench::runBenchmarks(argc, argv, reporter)) return 1;

    double heap = reporter.rateOf("BM_RynRetainRelease");
    double baseline = reporter.rateOf("BM_AtomicIncrementDecrement");
    if (heap > 0 && baseline > 0)
        printf("\nRetain+release pairs/s (%d threads): heap %.3g, atomic baseline %.3g; the heap takes %.1fx as long\n",
               threadCount, heap, baseline, baseline / heap);
    return 0;
}
