#!/usr/bin/env bash
# folder_sizes against `du -b --max-depth=1` (each child's size, like the space map) on the same
# ~100,000-file tree, warm cache, best of 5 for du. (`du -s` cannot be combined with a depth.)
# Usage: bench/compare_folder_sizes.sh [BUILD_DIR]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
source "$root/bench/lib.sh"
tree="$build/bench-data/tree100k"
"$root/bench/make_tree.sh" "$tree" 100000
cmake --build "$build" --target folder_sizes_bench >/dev/null
du -b --max-depth=1 "$tree" >/dev/null  # warm the cache
du_ms=$(best du -b --max-depth=1 "$tree")
ours=$(bench_mean "$build/bench/folder_sizes_bench" BM_FolderSizes "$tree")
echo "du -b --max-depth=1: ${du_ms} ms"
echo "folder_sizes:        ${ours} ms (mean per run, $(nproc) processors)"
ratio folder_sizes/du "$ours" "$du_ms"
