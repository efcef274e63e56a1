#!/usr/bin/env bash
# folder_sizes against `du -sb` on a ~300,000-file tree whose one child holds 80 % of the files
# (the case where splitting only the first level leaves one thread doing most of the work),
# interleaved runs, medians.
# Usage: bench/compare_folder_sizes.sh [BUILD_DIR] [RUNS] [COLD_RUNS]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
source "$root/bench/lib.sh"
tree="$build/bench-data/unbalanced300k"
if [ ! -f "$tree/.complete" ]; then
  rm -rf "$tree"
  "$root/bench/make_tree.sh" "$tree/big" 240000
  for i in 0 1 2 3 4 5 6 7 8 9; do "$root/bench/make_tree.sh" "$tree/small$i" 6000; done
  touch "$tree/.complete"
fi
cmake --build "$build" --target folder_sizes_bench >/dev/null
bin="$build/bench/folder_sizes_bench"
ours() { "$bin" --once "$tree"; }
theirs() { du -sb "$tree"; }
side_by_side "folder_sizes / du -sb (80% in one)" "${2:-7}" "${3:-3}"
