#!/usr/bin/env bash
# folder_sizes against `du -b --max-depth=1` (each child's size, like the space map) on the same
# ~100,000-file tree, warm cache, best of 5 for du. (`du -s` cannot be combined with a depth.)
# Usage: bench/compare_folder_sizes.sh [BUILD_DIR]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
tree="$build/bench-data/tree100k"
"$root/bench/make_tree.sh" "$tree" 100000
cmake --build "$build" --target folder_sizes_bench >/dev/null
best() {  # best wall time in ms of 5 runs of "$@"
  local b=999999
  for _ in 1 2 3 4 5; do
    local s e t
    s=$(date +%s%N); "$@" >/dev/null; e=$(date +%s%N)
    t=$(( (e - s) / 1000000 )); [ "$t" -lt "$b" ] && b=$t
  done
  echo "$b"
}
du -b --max-depth=1 "$tree" >/dev/null  # warm the cache
du_ms=$(best du -b --max-depth=1 "$tree")
ours=$(TOLVARIS_BENCH_TREE="$tree" "$build/bench/folder_sizes_bench" --benchmark_format=csv 2>/dev/null \
  | awk -F, '/BM_FolderSizes/ {print $3}')
echo "du -b --max-depth=1: ${du_ms} ms"
echo "folder_sizes:        ${ours} ms (mean per run, $(nproc) processors)"
awk -v a="$ours" -v b="$du_ms" 'BEGIN { if (b > 0) printf "ratio folder_sizes/du: %.2f\n", a / b }'
