// BLAKE3 throughput and find_duplicates over a generated tree. Run bench/compare_duplicates.sh
// for the side-by-side with jdupes.
// Usage: duplicates_bench [--benchmark flags]   (TOLVARIS_BENCH_DUPES names the tree)
//        duplicates_bench --once FOLDER         one find_duplicates as a whole process; prints
//                                               each group's paths, a blank line after each
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "files/blake3.h"
#include "files/duplicates.h"
#include "lib/scan_state.h"
#include "print_groups.h"

static void BM_Blake3(benchmark::State& state) {
  std::string data(static_cast<std::size_t>(state.range(0)), '\0');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 31 + (i >> 9));
  for (auto _ : state) {
    tolvaris::Hash256 h = tolvaris::blake3(data);
    benchmark::DoNotOptimize(h);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Blake3)->Arg(1024)->Arg(4096)->Arg(8192)->Arg(12288)->Arg(13312)->Arg(16384)->Arg(
    1 << 20);

static void BM_FindDuplicates(benchmark::State& state) {
  const char* tree = std::getenv("TOLVARIS_BENCH_DUPES");
  if (tree == nullptr) {
    state.SkipWithError(
        "set TOLVARIS_BENCH_DUPES to a folder (bench/compare_duplicates.sh makes one)");
    return;
  }
  std::size_t groups = 0;
  std::uint64_t wasted = 0;
  for (auto _ : state) {
    tolvaris::begin_scan();
    auto found = tolvaris::find_duplicate_groups({tree});
    groups = found.size();
    wasted = 0;
    for (const auto& g : found) wasted += g.wasted.count();
    benchmark::DoNotOptimize(found);
  }
  state.counters["groups"] = static_cast<double>(groups);
  state.counters["wasted"] = static_cast<double>(wasted);
}
BENCHMARK(BM_FindDuplicates)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--once") == 0) {
    tolvaris::begin_scan();
    return bench::print_groups(tolvaris::find_duplicates(argv[2]), "\n", "\n");
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
