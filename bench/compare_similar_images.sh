#!/usr/bin/env bash
# find_similar_images against findimagedupes on the same generated photos (scenes with
# resized and re-saved copies): interleaved runs with medians and the median pairwise ratio,
# warm cache, and cold where the page cache can be dropped. Both print their groups once.
# Usage: bench/compare_similar_images.sh [BUILD_DIR] [RUNS] [PHOTOS]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
runs="${2:-3}"
n="${3:-90}"
source "$root/bench/lib.sh"
photos="$build/bench-data/photos-$n"
need_tool findimagedupes findimagedupes
cmake --build "$build" --target similar_images_bench >/dev/null
if [ ! -f "$photos/.complete" ]; then
  rm -rf "$photos"
  "$build/bench/similar_images_bench" --make "$photos" "$n"
  touch "$photos/.complete"
fi
ours() { "$build/bench/similar_images_bench" --once "$photos"; }
theirs() { findimagedupes -R -q "$photos"; }
echo "groups: ours $(ours | grep -c .), findimagedupes $(theirs | grep -c .) ($n photos in $((n / 3)) scenes)"

load_note
interleave "find_similar_images / findimagedupes, warm" "$runs" : ours theirs
if can_drop_cache; then
  interleave "find_similar_images / findimagedupes, cold" 2 drop_cache ours theirs
else
  echo "cold: skipped (the page cache cannot be dropped here)"
fi
load_note
