#!/usr/bin/env bash
# find_duplicates against `jdupes -r` (or b3sum over every file when jdupes is missing) on the
# same generated tree of about 1 GB, warm cache, best of 3 each.
# Usage: bench/compare_duplicates.sh [BUILD_DIR]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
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

cmake --build "$build" --target duplicates_bench >/dev/null
best() {  # best wall time in ms of 3 runs of "$@"
  local b=999999
  for _ in 1 2 3; do
    local s e t
    s=$(date +%s%N); "$@" >/dev/null 2>&1; e=$(date +%s%N)
    t=$(( (e - s) / 1000000 )); [ "$t" -lt "$b" ] && b=$t
  done
  echo "$b"
}
cat $(find "$tree" -type f) >/dev/null  # warm the cache
if command -v jdupes >/dev/null; then
  other="jdupes -r -q"
  other_ms=$(best jdupes -r -q "$tree")
  echo "jdupes groups: $(jdupes -r -q "$tree" | awk 'BEGIN{g=0;p=0} NF==0{if(p)g++;p=0;next}{p=1} END{if(p)g++;print g}')"
else
  other="find -type f | xargs b3sum"
  other_ms=$(best sh -c "find '$tree' -type f -print0 | xargs -0 b3sum")
fi
line=$(TOLVARIS_BENCH_DUPES="$tree" "$build/bench/duplicates_bench" --benchmark_filter=BM_FindDuplicates \
  --benchmark_format=csv 2>/dev/null | grep BM_FindDuplicates)
ours=$(echo "$line" | awk -F, '{print $3}')
echo "find_duplicates: ${ours} ms (mean of 5), $(echo "$line" | awk -F, '{print $(NF-1)}') groups"
echo "$other: ${other_ms} ms (best of 3)"
awk -v a="$ours" -v b="$other_ms" 'BEGIN { if (a > 0) printf "speed-up over %s: %.2fx\n", "'"$other"'", b / a }'
