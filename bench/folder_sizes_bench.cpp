// folder_sizes over a generated tree. Run bench/compare_folder_sizes.sh for the side-by-side
// with du. Usage: folder_sizes_bench [--benchmark flags]   (TOLVARIS_BENCH_TREE names the tree)
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "lib/scan_state.h"
#include "system/folder_sizes.h"

static void BM_FolderSizes(benchmark::State& state) {
  const char* tree = std::getenv("TOLVARIS_BENCH_TREE");
  if (tree == nullptr) {
    state.SkipWithError("set TOLVARIS_BENCH_TREE to a folder (bench/make_tree.sh makes one)");
    return;
  }
  tolvaris::begin_scan();
  std::uint64_t total = 0;
  for (auto _ : state) {
    auto view = tolvaris::folder_sizes(tree);
    if (!view.ok()) {
      state.SkipWithError(view.error().c_str());
      return;
    }
    total = view.value().total;
    benchmark::DoNotOptimize(total);
  }
  state.counters["bytes"] = static_cast<double>(total);
  state.counters["files"] =
      static_cast<double>(tolvaris::SCAN_DONE.load()) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FolderSizes)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

BENCHMARK_MAIN();
