#!/usr/bin/env bash
# Peak resident memory of one find_duplicates over 1,000,000 small files (a few per cent of
# them copies), measured from outside with /usr/bin/time -v; jdupes -r on the same tree for
# reference. The tree (about 4 GB of disk blocks) is made once under the build folder.
# Usage: bench/duplicates_memory.sh [BUILD_DIR] [FILES]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
n="${2:-1000000}"
source "$root/bench/lib.sh"
tree="$build/bench-data/many-$n"

if [ ! -f "$tree/.complete" ]; then
  rm -rf "$tree"; mkdir -p "$tree"
  python3 - "$tree" "$n" <<'PY'
import os, random, sys
root, n = sys.argv[1], int(sys.argv[2])
rnd = random.Random(5)
kept = []
for i in range(n):
    d = os.path.join(root, f"folder{i // 100000:02d}", f"sub{(i // 100) % 1000:03d}")
    if i % 100 == 0:
        os.makedirs(d, exist_ok=True)
    if kept and rnd.random() < 0.03:
        data = rnd.choice(kept)
    else:
        data = rnd.randbytes(rnd.randrange(1, 4096))
        if len(kept) < 10000:
            kept.append(data)
    with open(os.path.join(d, f"file-{i:07d}.bin"), "wb") as f:
        f.write(data)
PY
  touch "$tree/.complete"
fi
need_tool jdupes jdupes
cmake --build "$build" --target duplicates_bench >/dev/null
load_note
peak() {  # peak resident set of "$@" in MB
  /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F: '/Maximum resident set size/ {printf "%.1f", $2 / 1024}'
}
echo "find_duplicates over $n files: peak RSS $(peak "$build/bench/duplicates_bench" --once "$tree") MB"
echo "jdupes -r over $n files:       peak RSS $(peak jdupes -r -q "$tree") MB"
