// The value types on hot paths: integer lists against std::vector, and text length and equality on ASCII
// texts against strlen and strcmp. Each pair runs side by side in one program.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "RynHeap.h"
#include "RynList_RynInteger.h"
#include "RynText.h"

namespace {

// One million elements per iteration; the list benchmarks multiply it by the iteration count in
// SetItemsProcessed, so they report elements per second.
constexpr int64_t elementCount = 1000000;

// Builds a fresh vector each iteration with no reserve, so growth reallocations are part of the
// time, just as for the list below.
void BM_Baseline_VectorAppendRead(benchmark::State &state) {
    for (auto _ : state) {
        std::vector<int64_t> values;
        for (int64_t i = 0; i < elementCount; ++i)
            values.push_back(i);
        int64_t sum = 0;
        for (size_t i = 0; i < values.size(); ++i)
            sum += values[i];
        // Using the sum keeps the compiler from dropping the read loop.
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * elementCount);
}
BENCHMARK(BM_Baseline_VectorAppendRead)->Unit(benchmark::kMillisecond);

void BM_ListAppendRead(benchmark::State &state) {
    for (auto _ : state) {
        // The retain here and the release at the end of the iteration bracket the list's life
        // within one timed pass.
        RynList_RynInteger list = RynListCreate_RynInteger();
        RynList_RynInteger_retain(list);
        for (int64_t i = 0; i < elementCount; ++i)
            RynListAppendValue_RynInteger(list, i);
        int64_t sum = 0;
        uint64_t count = RynListGetCount_RynInteger(list);
        // Positions are 1-based and run through count inclusive, unlike the 0-based vector loop;
        // count is read once before the loop.
        for (uint64_t position = 1; position <= count; ++position)
            sum += RynListGetValue_RynInteger(list, position);
        benchmark::DoNotOptimize(sum);
        RynList_RynInteger_release(list);
    }
    state.SetItemsProcessed(state.iterations() * elementCount);
}
BENCHMARK(BM_ListAppendRead)->Unit(benchmark::kMillisecond);

// Two equal 1 KB ASCII texts in separate buffers, so equality has to read both.
struct AsciiTexts {
    // Starts as 1024 'a's; the constructor overwrites it with the repeating alphabet, e.g. index
    // 27 gives 'a' + 1 = 'b'.
    std::string source = std::string(1024, 'a');
    RynText a, b;
    AsciiTexts() {
        for (size_t i = 0; i < source.size(); ++i)
            source[i] = static_cast<char>('a' + i % 26);
        // Both texts are made from the same source and retained; the destructor releases them.
        a = RynText_make(source.c_str());
        b = RynText_make(source.c_str());
        RynRetain(a);
        RynRetain(b);
    }
    ~AsciiTexts() {
        RynRelease(a);
        RynRelease(b);
    }
};

void BM_Baseline_Strlen(benchmark::State &state) {
    AsciiTexts texts;
    for (auto _ : state) {
        // Passing the text through DoNotOptimize each iteration stops the compiler from treating
        // it as unchanged and hoisting strlen out of the loop.
        benchmark::DoNotOptimize(texts.a);
        benchmark::DoNotOptimize(strlen(texts.a));
    }
}
BENCHMARK(BM_Baseline_Strlen);

void BM_TextLength(benchmark::State &state) {
    AsciiTexts texts;
    for (auto _ : state)
        benchmark::DoNotOptimize(RynText_length(texts.a));
}
BENCHMARK(BM_TextLength);

void BM_Baseline_Strcmp(benchmark::State &state) {
    AsciiTexts texts;
    for (auto _ : state) {
        benchmark::DoNotOptimize(texts.a);
        // The texts are equal, so strcmp scans all 1024 characters to the terminator.
        benchmark::DoNotOptimize(strcmp(texts.a, texts.b));
    }
}
BENCHMARK(BM_Baseline_Strcmp);

void BM_TextAreEqual(benchmark::State &state) {
    AsciiTexts texts;
    for (auto _ : state)
        benchmark::DoNotOptimize(RynText_areEqual(texts.a, texts.b));
}
BENCHMARK(BM_TextAreEqual);

}  // namespace

// Supplies main, which runs every registered benchmark.
BENCHMARK_MAIN();
