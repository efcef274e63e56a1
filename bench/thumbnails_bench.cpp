// image_thumb of a large JPEG. Run bench/compare_thumbnails.sh for the side-by-side with
// vipsthumbnail.
// Usage: thumbnails_bench [--benchmark flags]   (TOLVARIS_BENCH_PHOTO names the JPEG)
//        thumbnails_bench --make FILE W H       writes a photo-like JPEG
//        thumbnails_bench --once FILE MAX       one image_thumb as a whole process
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "files/thumbnails.h"
#include "photo_gen.h"

static void BM_ImageThumb(benchmark::State& state) {
  const char* photo = std::getenv("TOLVARIS_BENCH_PHOTO");
  if (photo == nullptr) {
    state.SkipWithError(
        "set TOLVARIS_BENCH_PHOTO to a JPEG (bench/compare_thumbnails.sh makes one)");
    return;
  }
  for (auto _ : state) {
    auto url = tolvaris::image_thumb(photo, static_cast<std::uint32_t>(state.range(0)));
    if (!url.ok()) state.SkipWithError(url.error().c_str());
    benchmark::DoNotOptimize(url);
  }
}
BENCHMARK(BM_ImageThumb)->Arg(160)->Arg(480)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "--make") == 0) {
    return bench::save_photo(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), 3) ? 0 : 1;
  }
  if (argc == 4 && std::strcmp(argv[1], "--once") == 0) {
    auto url = tolvaris::image_thumb(argv[2], static_cast<std::uint32_t>(std::atoi(argv[3])));
    if (!url.ok()) {
      std::fprintf(stderr, "%s\n", url.error().c_str());
      return 1;
    }
    std::printf("%zu\n", url.value().size());
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
