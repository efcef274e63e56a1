// scan_folder over a generated tree. Run bench/compare_folder_scan.sh for the side-by-side
// with find | sort | tail.
// Usage: folder_scan_bench [--benchmark flags]   (TOLVARIS_BENCH_TREE names the tree)
//        folder_scan_bench --once DIR             (one scan, its file count printed: for the scripts)
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "files/folder_scan.h"
#include "lib/scan_state.h"

static void BM_ScanFolder(benchmark::State& state) {
  const char* tree = std::getenv("TOLVARIS_BENCH_TREE");
  if (tree == nullptr) {
    state.SkipWithError("set TOLVARIS_BENCH_TREE to a folder (bench/make_scan_tree.sh makes one)");
    return;
  }
  tolvaris::begin_scan();
  std::uint64_t files = 0;
  for (auto _ : state) {
    auto r = tolvaris::scan_folder(tree);
    if (!r.ok()) {
      state.SkipWithError(r.error().c_str());
      return;
    }
    files = r.value().file_count;
    benchmark::DoNotOptimize(r);
  }
  state.counters["files"] = static_cast<double>(files);
}
BENCHMARK(BM_ScanFolder)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Prints the sizes of the large list, largest first, for the script's cross-check.
int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--print-large") {
    const char* tree = std::getenv("TOLVARIS_BENCH_TREE");
    auto r = tolvaris::scan_folder(tree ? tree : ".");
    if (!r.ok()) return 1;
    for (const auto& f : r.value().categories[1].files)
      std::printf("%llu\n", static_cast<unsigned long long>(f.size.count()));
    return 0;
  }
  if (argc == 3 && std::string(argv[1]) == "--once") {
    auto r = tolvaris::scan_folder(argv[2]);
    if (!r.ok()) return 1;
    std::printf("%llu\n", static_cast<unsigned long long>(r.value().file_count));
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
