#!/usr/bin/env bash
# dir_size against `du -sb` on the same ~300,000-file tree, interleaved runs, medians; the
# peak memory of a sizing on trees of 100,000 and 300,000 files shows that it stays flat.
# Usage: bench/compare_dir_size.sh [BUILD_DIR] [RUNS] [COLD_RUNS]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
source "$root/bench/lib.sh"
small="$build/bench-data/tree100k"
tree="$build/bench-data/tree300k"
"$root/bench/make_tree.sh" "$small" 100000
"$root/bench/make_tree.sh" "$tree" 300000
cmake --build "$build" --target dir_size_bench >/dev/null
bin="$build/bench/dir_size_bench"
ours() { "$bin" --once "$tree"; }
theirs() { du -sb "$tree"; }
side_by_side "dir_size / du -sb (300k files)" "${2:-7}" "${3:-3}"
echo "peak memory of dir_size: $(peak_kib "$bin" --once "$small") KiB at 100k files, $(peak_kib "$bin" --once "$tree") KiB at 300k files"
