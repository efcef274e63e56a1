#!/usr/bin/env bash
# dir_size against `du -sb` on the same ~300,000-file tree, warm cache, best of 5 each.
# Usage: bench/compare_dir_size.sh [BUILD_DIR]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
source "$root/bench/lib.sh"
tree="$build/bench-data/tree300k"
"$root/bench/make_tree.sh" "$tree" 300000
cmake --build "$build" --target dir_size_bench >/dev/null
du -sb "$tree" >/dev/null  # warm the cache
du_ms=$(best du -sb "$tree")
ours=$(bench_mean "$build/bench/dir_size_bench" BM_DirSize "$tree")
echo "du -sb:   ${du_ms} ms"
echo "dir_size: ${ours} ms (mean per run)"
ratio dir_size/du "$ours" "$du_ms"
