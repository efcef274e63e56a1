// The cleanup scan's de-duplication on synthetic catalogues: time per item should stay flat as
// the catalogue grows (each item is checked against the kept paths in one pass).
// Usage: cleanup_scan_bench [--benchmark flags]
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "cleanup/cleanup_scan.h"

namespace {

// `n` items over 15 categories, half of them repeats or children of earlier items.
std::vector<tolvaris::JunkCategory> catalogue(std::size_t n) {
  std::vector<tolvaris::JunkCategory> cats(15);
  for (std::size_t i = 0; i < n; ++i) {
    auto& c = cats[i % cats.size()];
    std::string p = "/home/ana/AppData/Local/App" + std::to_string(i / 2) + "/Cache/entry";
    if (i % 2) p += "/child" + std::to_string(i);
    c.paths.push_back(p);
    c.item_sizes.push_back(tolvaris::Bytes{100});
    c.size += tolvaris::Bytes{100};
  }
  return cats;
}

void BM_Dedupe(benchmark::State& state) {
  auto cats = catalogue(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto r = tolvaris::dedupe_categories(cats);
    benchmark::DoNotOptimize(r.total);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_Dedupe)->RangeMultiplier(10)->Range(1000, 100000)->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
