// dir_size over a generated tree. Run bench/compare_dir_size.sh for the side-by-side with du.
// Usage: dir_size_bench [--benchmark flags]   (TOLVARIS_BENCH_TREE names the tree)
//        dir_size_bench --once DIR             (one sizing, its bytes printed: for the scripts)
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "lib/dir_size.h"
#include "lib/scan_state.h"

static void BM_DirSize(benchmark::State& state) {
  const char* tree = std::getenv("TOLVARIS_BENCH_TREE");
  if (tree == nullptr) {
    state.SkipWithError("set TOLVARIS_BENCH_TREE to a folder (bench/make_tree.sh makes one)");
    return;
  }
  tolvaris::begin_scan();
  std::uint64_t bytes = 0;
  for (auto _ : state) {
    bytes = tolvaris::dir_size(tree).count();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["files"] =
      static_cast<double>(tolvaris::SCAN_DONE.load()) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_DirSize)->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--once") {
    std::printf("%llu\n",
                static_cast<unsigned long long>(tolvaris::dir_size_quiet(argv[2]).count()));
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
