// find_similar_images over generated photos. Run bench/compare_similar_images.sh for the
// side-by-side with findimagedupes.
// Usage: similar_images_bench [--benchmark flags]   (TOLVARIS_BENCH_IMAGES names the folder)
//        similar_images_bench --make FOLDER N       N photos: scenes with resized and re-saved
//                                                   copies
//        similar_images_bench --once FOLDER         one find_similar_images as a whole
//                                                   process; prints each group on one line
#include <benchmark/benchmark.h>

#include <vips/vips.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "files/similar_images.h"
#include "lib/scan_state.h"
#include "photo_gen.h"
#include "print_groups.h"

static void BM_FindSimilarImages(benchmark::State& state) {
  const char* dir = std::getenv("TOLVARIS_BENCH_IMAGES");
  if (dir == nullptr) {
    state.SkipWithError(
        "set TOLVARIS_BENCH_IMAGES to a folder (bench/compare_similar_images.sh makes one)");
    return;
  }
  std::size_t groups = 0;
  for (auto _ : state) {
    tolvaris::begin_scan();
    auto found = tolvaris::find_similar_groups({dir}, 10, tolvaris::SIMILAR_MAX_IMAGES);
    groups = found.size();
    benchmark::DoNotOptimize(found);
  }
  state.counters["groups"] = static_cast<double>(groups);
}
BENCHMARK(BM_FindSimilarImages)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Every third photo is a scene's original (2000 x 1500), then a half-size copy and a re-save
// at low quality, spread over a few folders.
static int make(const std::string& dir, int n) {
  for (int i = 0; i < n; ++i) {
    unsigned scene = static_cast<unsigned>(i / 3);
    std::string sub = dir + "/album" + std::to_string(scene % 6);
    std::filesystem::create_directories(sub);
    std::string path = sub + "/img" + std::to_string(i) + ".jpg";
    bool ok = i % 3 == 0   ? bench::save_photo(path, 2000, 1500, scene)
              : i % 3 == 1 ? bench::save_photo(path, 1000, 750, scene)
                           : bench::save_photo(path, 2000, 1500, scene, 55);
    if (!ok) return 1;
  }
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--make") == 0) return make(argv[2], std::atoi(argv[3]));
  if (argc == 3 && std::strcmp(argv[1], "--once") == 0) {
    tolvaris::begin_scan();
    return bench::print_groups(tolvaris::find_similar_images(argv[2], 10), " ", "\n");
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
