// folder_sizes over a generated tree. Run bench/compare_folder_sizes.sh for the side-by-side
// with du. Usage: folder_sizes_bench [--benchmark flags]   (TOLVARIS_BENCH_TREE names the tree)
//              folder_sizes_bench --once DIR         (one listing, its total printed: for the scripts)
#include <benchmark/benchmark.h>

#include <cstdio>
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
    total = view.value().total.count();
    benchmark::DoNotOptimize(total);
  }
  state.counters["bytes"] = static_cast<double>(total);
  state.counters["files"] =
      static_cast<double>(tolvaris::SCAN_DONE.load()) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FolderSizes)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--once") {
    auto view = tolvaris::folder_sizes(argv[2]);
    if (!view.ok()) return 1;
    std::printf("%llu\n", static_cast<unsigned long long>(view.value().total.count()));
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
