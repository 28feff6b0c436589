// Private to bench/: the command line a ratio-printing benchmark runs with unless told otherwise.
#pragma once

#include <vector>

namespace ryn::bench {

/// The program's arguments with medians of 5 repetitions put first, both sides of each ratio interleaved so that
/// drift in the machine's load hits them alike, and only the aggregates reported; a later flag on the command
/// line wins. The result ends with a null entry, as argv does; its size minus one is the argument count. The
/// entries point to `argv` and to static text.
inline std::vector<char *> withMedianDefaults(int argc, char **argv) {
    static char repetitions[] = "--benchmark_repetitions=5";
    static char interleaving[] = "--benchmark_enable_random_interleaving=true";
    static char aggregatesOnly[] = "--benchmark_report_aggregates_only=true";
    std::vector<char *> args(argv, argv + argc);
    args.insert(args.begin() + (argc > 0 ? 1 : 0), {repetitions, interleaving, aggregatesOnly});
    args.push_back(nullptr);
    return args;
}

}  // namespace ryn::bench
