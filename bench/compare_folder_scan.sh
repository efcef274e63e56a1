#!/usr/bin/env bash
# scan_folder against `find DIR -type f -printf '%s %p\n' | sort -n | tail -50` on the same
# 300,000-file tree, warm cache, best of 5 for find and the benchmark's mean for ours.
# Usage: bench/compare_folder_scan.sh [BUILD_DIR]   (configure it with -DCMAKE_BUILD_TYPE=Release)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
source "$root/bench/lib.sh"
tree="$build/bench-data/scantree300k"
"$root/bench/make_scan_tree.sh" "$tree" 300000
cmake --build "$build" --target folder_scan_bench >/dev/null
top50() { find "$tree" -type f -printf '%s %p\n' | sort -n | tail -50; }
top50 >/dev/null  # warm the cache
find_ms=$(best top50)
ours=$(bench_mean "$build/bench/folder_scan_bench" BM_ScanFolder "$tree")
# Both must agree on the largest files (those past 100 MiB are the scan's large list).
want=$(top50 | awk '$1 >= 104857600 {print $1}' | sort -rn)
got=$(TOLVARIS_BENCH_TREE="$tree" "$build/bench/folder_scan_bench" --print-large)
[ "$want" = "$got" ] && echo "large files agree with find: $(echo "$got" | grep -c .)" \
  || { echo "MISMATCH between find and scan_folder large list"; exit 1; }
echo "find | sort | tail -50: ${find_ms} ms"
echo "scan_folder:            ${ours} ms (mean per run)"
ratio scan_folder/find "$ours" "$find_ms"
