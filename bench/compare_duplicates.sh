#!/usr/bin/env bash
# find_duplicates against `jdupes -r` on the same generated tree of about 1.4 GB: first a check
# that both find the same groups, then interleaved runs (ours, theirs, ours, ...) with medians
# and the median pairwise ratio, warm cache, and cold where the page cache can be dropped.
# Usage: bench/compare_duplicates.sh [--cold] [--scale N] [BUILD_DIR] [RUNS]
#   --cold     only the cold pairs (page cache dropped before every run; root), RUNS of them
#              (default 3), each side's bytes read from the device beside its time
#   --scale N  a tree N times as large (N = 3: 60,000 files, 4.2 GB), kept as dupes-xN
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
mode=both scale=1
while [ $# -gt 0 ]; do
  case "$1" in
    --cold) mode=cold; shift ;;
    --scale) scale="$2"; shift 2 ;;
    *) break ;;
  esac
done
build="$(cd "${1:-$root/build}" && pwd)"
runs="${2:-$([ "$mode" = cold ] && echo 3 || echo 5)}"
source "$root/bench/lib.sh"
tree="$build/bench-data/dupes"
[ "$scale" = 1 ] || tree="$tree-x$scale"
if [ ! -f "$tree/.complete" ]; then
  rm -rf "$tree"; mkdir -p "$tree"
  python3 - "$tree" "$scale" <<'PY'
import os, random, sys
root = sys.argv[1]
scale = int(sys.argv[2])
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
for i in range(20000 * scale):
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
for i in range(100 * scale):
    r = rnd.random()
    if medium and r < 0.33:
        data = rnd.choice(medium)
    elif medium and r < 0.5:
        base = bytearray(rnd.choice(medium)); base[len(base) // 2] ^= 1; data = bytes(base)
    else:
        data = blob(rnd.randrange(1 << 20, 8 << 20)); medium.append(data)
    put(f"medium/m{i:03d}.bin", data)
# Large files: five 32 MiB pairs, three identical and two differing near the end.
for i in range(5 * scale):
    data = blob(32 << 20)
    put(f"large/a{i}.bin", data)
    other = bytearray(data)
    if i % 5 >= 3:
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

# cold_pairs RUNS: each side in turn from a dropped page cache, with its wall time and the bytes
# it had read from the device (GNU time's file-system inputs: what the process and its threads
# brought in, read-ahead included), medians and the median pairwise ratios.
cold_pairs() {
  local n=$1 i side out
  out=$(mktemp -p "$build")
  for ((i = 0; i < n; i++)); do
    for side in ours theirs; do
      drop_cache
      if [ "$side" = ours ]; then
        /usr/bin/time -f "$side %e %I" -a -o "$out" "$build/bench/duplicates_bench" --once "$tree" >/dev/null
      else
        /usr/bin/time -f "$side %e %I" -a -o "$out" jdupes -r -q "$tree" >/dev/null
      fi
    done
  done
  awk -v n="$n" '
    function med(a, k,   i, j, t) {
      for (i = 2; i <= k; i++) for (j = i; j > 1 && a[j-1] > a[j]; j--) { t = a[j]; a[j] = a[j-1]; a[j-1] = t }
      return k % 2 ? a[(k+1)/2] : (a[k/2] + a[k/2+1]) / 2
    }
    $1 == "ours" { ow[++a] = $2 * 1000; ob[a] = $3 * 512 }
    $1 == "theirs" { tw[++b] = $2 * 1000; tb[b] = $3 * 512; rw[b] = ow[b] / tw[b]; rb[b] = ob[b] / tb[b]; pairs = pairs sprintf(" %.2f", rw[b]) }
    END {
      printf "find_duplicates / jdupes -r, cold (%d pairs)\n", b
      printf "  wall:       ours %d ms, theirs %d ms, ratio %.2f (pairs:%s)\n", med(ow, b), med(tw, b), med(rw, b), pairs
      printf "  bytes read: ours %.2f GB, theirs %.2f GB, ratio %.2f\n", med(ob, b) / 1e9, med(tb, b) / 1e9, med(rb, b)
    }' "$out"
  rm -f "$out"
}

load_note
echo "tree: $(find "$tree" -type f ! -name .complete | wc -l) files, $(du -sh "$tree" | cut -f1)"
if [ "$mode" = both ]; then
  find "$tree" -type f -exec cat {} + >/dev/null  # warm the cache
  interleave "find_duplicates / jdupes -r, warm" "$runs" : ours theirs
fi
if can_drop_cache; then
  cold_pairs "$([ "$mode" = cold ] && echo "$runs" || echo 3)"
else
  echo "cold: skipped (the page cache cannot be dropped here)"
fi
load_note
