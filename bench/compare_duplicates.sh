#!/usr/bin/env bash
# find_duplicates against `jdupes -r` on the same generated tree of about 1 GB: first a check
# that both find the same groups, then interleaved runs (ours, theirs, ours, ...) with medians
# and the median pairwise ratio, warm cache, and cold where the page cache can be dropped.
# Usage: bench/compare_duplicates.sh [BUILD_DIR] [RUNS]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
runs="${2:-5}"
source "$root/bench/lib.sh"
tree="$build/bench-data/dupes"
if [ ! -f "$tree/.complete" ]; then
  rm -rf "$tree"; mkdir -p "$tree"
  python3 - "$tree" <<'PY'
import os, random, sys
root = sys.argv[1]
rnd = random.Random(11)
def blob(n):
    return rnd.randbytes(n)
def put(rel, data):
    p = os.path.join(root, rel)
    os.makedirs(os.path.dirname(p), exist_ok=True)
    with open(p, "wb") as f:
        f.write(data)
# Small files: 20000 of 1-64 KiB over 2000 sizes, a fifth of them copies of an earlier file,
# and some with an equal head but a different tail.
small = []
for i in range(20000):
    d = f"small/d{i % 200:03d}/f{i:05d}.dat"
    r = rnd.random()
    if small and r < 0.2:
        data = rnd.choice(small)
    elif small and r < 0.3:
        base = rnd.choice(small)
        data = base[:-1] + bytes([(base[-1] + 1) % 256])
    else:
        data = blob(rnd.choice(range(1024, 65536, 32)))
        small.append(data)
    put(d, data)
# Medium files: 100 of 1-8 MiB, a third copied, some same length with a changed middle.
medium = []
for i in range(100):
    r = rnd.random()
    if medium and r < 0.33:
        data = rnd.choice(medium)
    elif medium and r < 0.5:
        base = bytearray(rnd.choice(medium)); base[len(base) // 2] ^= 1; data = bytes(base)
    else:
        data = blob(rnd.randrange(1 << 20, 8 << 20)); medium.append(data)
    put(f"medium/m{i:03d}.bin", data)
# Large files: five 32 MiB pairs, three identical and two differing near the end.
for i in range(5):
    data = blob(32 << 20)
    put(f"large/a{i}.bin", data)
    other = bytearray(data)
    if i >= 3:
        other[-100] ^= 1
    put(f"large/b{i}/copy.bin", bytes(other))
PY
  touch "$tree/.complete"
fi

need_tool jdupes jdupes
cmake --build "$build" --target duplicates_bench >/dev/null
ours() { "$build/bench/duplicates_bench" --once "$tree"; }
theirs() { jdupes -r -q "$tree"; }

# The same groups: each group's paths sorted, then the groups sorted.
groups_of() {
  python3 -c '
import sys
groups, cur = [], []
for line in sys.stdin.read().split("\n"):
    if line:
        cur.append(line)
    elif cur:
        groups.append(sorted(cur)); cur = []
if cur:
    groups.append(sorted(cur))
for g in sorted(groups):
    print("\t".join(g))
'
}
ours | groups_of >"$build/bench-data/dupes-ours.txt"
theirs | groups_of >"$build/bench-data/dupes-theirs.txt"
if cmp -s "$build/bench-data/dupes-ours.txt" "$build/bench-data/dupes-theirs.txt"; then
  echo "groups: identical ($(wc -l <"$build/bench-data/dupes-ours.txt") groups)"
else
  echo "groups: DIFFERENT (see $build/bench-data/dupes-ours.txt and dupes-theirs.txt)"
fi

load_note
cat $(find "$tree" -type f) >/dev/null  # warm the cache
interleave "find_duplicates / jdupes -r, warm" "$runs" : ours theirs
if can_drop_cache; then
  interleave "find_duplicates / jdupes -r, cold" 3 drop_cache ours theirs
else
  echo "cold: skipped (the page cache cannot be dropped here)"
fi
load_note
