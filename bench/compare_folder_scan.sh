#!/usr/bin/env bash
# scan_folder against `find DIR -type f -printf '%s %p\n' | sort -n | tail -50` on the same
# 300,000-file tree, interleaved runs, medians.
# Usage: bench/compare_folder_scan.sh [BUILD_DIR] [RUNS] [COLD_RUNS]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
source "$root/bench/lib.sh"
tree="$build/bench-data/scantree300k"
"$root/bench/make_scan_tree.sh" "$tree" 300000
cmake --build "$build" --target folder_scan_bench >/dev/null
bin="$build/bench/folder_scan_bench"
top50() { find "$tree" -type f -printf '%s %p\n' | sort -n | tail -50; }
# Both must agree on the largest files (those past 100 MiB are the scan's large list).
want=$(top50 | awk '$1 >= 104857600 {print $1}' | sort -rn)
got=$(TOLVARIS_BENCH_TREE="$tree" "$bin" --print-large)
[ "$want" = "$got" ] && echo "large files agree with find: $(echo "$got" | grep -c .)" \
  || { echo "MISMATCH between find and scan_folder large list"; exit 1; }
ours() { "$bin" --once "$tree"; }
theirs() { top50; }
side_by_side "scan_folder / find|sort|tail (300k)" "${2:-7}" "${3:-3}"
