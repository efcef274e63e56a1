#!/usr/bin/env bash
# image_thumb against vipsthumbnail on the same generated 24-megapixel JPEG (6000 x 4000), each
# as a whole process: interleaved runs with medians and the median pairwise ratio, at the
# list's 160 pixels and the comparison's 480, warm cache, and cold where the page cache can be
# dropped. Both write a quality-75 JPEG.
# Usage: bench/compare_thumbnails.sh [BUILD_DIR] [RUNS]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
runs="${2:-9}"
source "$root/bench/lib.sh"
data="$build/bench-data"
photo="$data/photo-24mp.jpg"
need_tool vipsthumbnail libvips-tools
cmake --build "$build" --target thumbnails_bench >/dev/null
mkdir -p "$data"
[ -f "$photo" ] || "$build/bench/thumbnails_bench" --make "$photo" 6000 4000

ours() { "$build/bench/thumbnails_bench" --once "$photo" "$edge"; }
theirs() { vipsthumbnail "$photo" -s "$edge" -o "$data/vipsthumb-%s.jpg[Q=75]"; }

load_note
for edge in 160 480; do
  interleave "image_thumb / vipsthumbnail, $edge px, warm" "$runs" : ours theirs
  if can_drop_cache; then
    interleave "image_thumb / vipsthumbnail, $edge px, cold" 3 drop_cache ours theirs
  fi
done
can_drop_cache || echo "cold: skipped (the page cache cannot be dropped here)"
load_note
