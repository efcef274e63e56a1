#!/usr/bin/env bash
# Generates a tree of about N small files (default 300000) under DIR, once.
# Usage: bench/make_tree.sh DIR [N]
set -euo pipefail
dir="$1"; n="${2:-300000}"
[ -f "$dir/.complete-$n" ] && exit 0
rm -rf "$dir"; mkdir -p "$dir"
python3 - "$dir" "$n" <<'PY'
import os, sys, random
root, n = sys.argv[1], int(sys.argv[2])
random.seed(7)
per_dir = 100
made = 0
d = 0
while made < n:
    sub = os.path.join(root, f"a{d // 100:03d}", f"b{d % 100:02d}")
    os.makedirs(sub, exist_ok=True)
    for i in range(min(per_dir, n - made)):
        size = random.choice([0, 10, 100, 1000, 4096, 20000])
        with open(os.path.join(sub, f"f{i:03d}.dat"), "wb") as f:
            if size:
                f.truncate(size)
        made += 1
    d += 1
PY
touch "$dir/.complete-$n"
