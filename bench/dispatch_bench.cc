// Hand-off cost of the dispatch layer: submit a job and have it run, on a serial queue and on a global
// queue, against the baseline of a plain std::thread woken through a condition variable. Prints each one's time
// as a multiple of its baseline's (medians of 5), in batches of 1000 jobs and one job at a time.
#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "RynBenchMedianDefaults.h"
#include "RynBenchRateReporter.h"
#include "RynDispatch.h"

namespace {

constexpr int batch = 1000;

// Baseline: one consumer thread, a deque under a mutex, a condition variable to wake it.
class PlainHandOff {
public:
    PlainHandOff() : worker_([this] { run(); }) {}
    ~PlainHandOff() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        cv_.notify_one();
        worker_.join();
    }
    void post(std::function<void()> work) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            jobs_.push_back(std::move(work));
        }
        cv_.notify_one();
    }

private:
    void run() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            cv_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
            if (jobs_.empty()) return;
            auto job = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            job();
            lock.lock();
        }
    }
    std::mutex mutex_;  // guards jobs_ and stop_
    std::condition_variable cv_;
    std::deque<std::function<void()>> jobs_;
    bool stop_ = false;
    std::thread worker_;
};

// Each iteration submits `batch` jobs and waits until all have run.
void waitFor(std::atomic<int> &done, int target) {
    while (done.load(std::memory_order_acquire) < target)
        std::this_thread::yield();
}

void BM_Baseline_ThreadConditionVariable(benchmark::State &state) {
    PlainHandOff handOff;
    std::atomic<int> done{0};
    int target = 0;
    for (auto _ : state) {
        for (int i = 0; i < batch; ++i)
            handOff.post([&] { done.fetch_add(1, std::memory_order_release); });
        target += batch;
        waitFor(done, target);
    }
    state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_Baseline_ThreadConditionVariable)->UseRealTime();

void BM_SerialQueueAsync(benchmark::State &state) {
    RynDispatchQueue *queue = RynDispatchQueue_create("bench.serial", RynDispatchQueueAttribute_serial);
    std::atomic<int> done{0};
    int target = 0;
    for (auto _ : state) {
        for (int i = 0; i < batch; ++i)
            RynDispatch_async(queue, [&] { done.fetch_add(1, std::memory_order_release); });
        target += batch;
        waitFor(done, target);
    }
    state.SetItemsProcessed(state.iterations() * batch);
    RynDispatch_release(queue);
}
BENCHMARK(BM_SerialQueueAsync)->UseRealTime();

void BM_SerialQueueAsyncF(benchmark::State &state) {
    RynDispatchQueue *queue = RynDispatchQueue_create("bench.serialF", RynDispatchQueueAttribute_serial);
    std::atomic<int> done{0};
    int target = 0;
    auto bump = [](void *c) { static_cast<std::atomic<int> *>(c)->fetch_add(1, std::memory_order_release); };
    for (auto _ : state) {
        for (int i = 0; i < batch; ++i)
            RynDispatch_asyncF(queue, &done, bump);
        target += batch;
        waitFor(done, target);
    }
    state.SetItemsProcessed(state.iterations() * batch);
    RynDispatch_release(queue);
}
BENCHMARK(BM_SerialQueueAsyncF)->UseRealTime();

void BM_GlobalQueueAsync(benchmark::State &state) {
    RynDispatchQueue *queue = RynDispatch_getGlobalQueue(RynDispatchQueuePriority_default);
    std::atomic<int> done{0};
    int target = 0;
    for (auto _ : state) {
        for (int i = 0; i < batch; ++i)
            RynDispatch_async(queue, [&] { done.fetch_add(1, std::memory_order_release); });
        target += batch;
        waitFor(done, target);
    }
    state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_GlobalQueueAsync)->UseRealTime();

// One job at a time: submit, wait until it has run (the latency of a single hand-off).
template <typename Submit>
void pingPong(benchmark::State &state, Submit submit) {
    std::atomic<int> done{0};
    int target = 0;
    for (auto _ : state) {
        submit([&] { done.fetch_add(1, std::memory_order_release); });
        waitFor(done, ++target);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Baseline_SingleHandOff(benchmark::State &state) {
    PlainHandOff handOff;
    pingPong(state, [&](std::function<void()> f) { handOff.post(std::move(f)); });
}
BENCHMARK(BM_Baseline_SingleHandOff)->UseRealTime();

void BM_SerialQueueSingleHandOff(benchmark::State &state) {
    RynDispatchQueue *queue = RynDispatchQueue_create("bench.single", RynDispatchQueueAttribute_serial);
    pingPong(state, [&](std::function<void()> f) { RynDispatch_async(queue, std::move(f)); });
    RynDispatch_release(queue);
}
BENCHMARK(BM_SerialQueueSingleHandOff)->UseRealTime();

void BM_GlobalQueueSingleHandOff(benchmark::State &state) {
    RynDispatchQueue *queue = RynDispatch_getGlobalQueue(RynDispatchQueuePriority_default);
    pingPong(state, [&](std::function<void()> f) { RynDispatch_async(queue, std::move(f)); });
}
BENCHMARK(BM_GlobalQueueSingleHandOff)->UseRealTime();

/// Prints how many times as long as `baseline` each of `measured` takes per job.
void printRatios(const ryn::bench::RateReporter &reporter, const char *what, const char *baseline,
                 std::initializer_list<const char *> measured) {
    double baselineRate = reporter.rateOf(baseline);
    if (baselineRate <= 0) return;
    printf("%s, against a plain thread and condition variable (%.3g jobs/s):\n", what, baselineRate);
    for (const char *name : measured) {
        double rate = reporter.rateOf(name);
        int nameLength = static_cast<int>(strlen(name)) - 1;  // without the closing slash
        if (rate > 0) printf("  %-28.*s %.3g jobs/s: %.2fx the time\n", nameLength, name, rate, baselineRate / rate);
    }
}

}  // namespace

int main(int argc, char **argv) {
    std::vector<char *> args = ryn::bench::withMedianDefaults(argc, argv);
    ryn::bench::RateReporter reporter;
    if (!ryn::bench::runBenchmarks(static_cast<int>(args.size()) - 1, args.data(), reporter)) return 1;
    printf("\n");
    printRatios(reporter, "Batches of 1000 jobs", "BM_Baseline_ThreadConditionVariable/",
                {"BM_SerialQueueAsync/", "BM_SerialQueueAsyncF/", "BM_GlobalQueueAsync/"});
    printRatios(reporter, "One job at a time", "BM_Baseline_SingleHandOff/",
                {"BM_SerialQueueSingleHandOff/", "BM_GlobalQueueSingleHandOff/"});
    return 0;
}
