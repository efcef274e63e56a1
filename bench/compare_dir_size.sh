#!/usr/bin/env bash
# dir_size against `du -sb` on the same ~300,000-file tree, warm cache, best of 5 each.
# Usage: bench/compare_dir_size.sh [BUILD_DIR]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
tree="$build/bench-data/tree300k"
"$root/bench/make_tree.sh" "$tree" 300000
cmake --build "$build" --target dir_size_bench >/dev/null
best() {  # best wall time in ms of 5 runs of "$@"
  local b=999999
  for _ in 1 2 3 4 5; do
    local s e t
    s=$(date +%s%N); "$@" >/dev/null; e=$(date +%s%N)
    t=$(( (e - s) / 1000000 )); [ "$t" -lt "$b" ] && b=$t
  done
  echo "$b"
}
du -sb "$tree" >/dev/null  # warm the cache
du_ms=$(best du -sb "$tree")
ours=$(TOLVARIS_BENCH_TREE="$tree" "$build/bench/dir_size_bench" --benchmark_format=csv 2>/dev/null \
  | awk -F, '/BM_DirSize/ {print $3}')
echo "du -sb:   ${du_ms} ms"
echo "dir_size: ${ours} ms (mean per run)"
awk -v a="$ours" -v b="$du_ms" 'BEGIN { if (b > 0) printf "ratio dir_size/du: %.2f\n", a / b }'
