#!/usr/bin/env bash
# Generates a tree of N files (default 300000) for the folder scan, once: varied sparse sizes,
# one file in ten with a junk extension, ages spread over three years, a few files past 100 MiB.
# Usage: bench/make_scan_tree.sh DIR [N]
set -euo pipefail
dir="$1"; n="${2:-300000}"
[ -f "$dir/.complete-$n" ] && exit 0
rm -rf "$dir"; mkdir -p "$dir"
python3 - "$dir" "$n" <<'PY'
import os, sys, random, time
root, n = sys.argv[1], int(sys.argv[2])
random.seed(11)
now = time.time()
exts = ["dat", "txt", "jpg", "pdf", "mp4", "log", "tmp", "bak", "", "cache"]
made = 0
d = 0
while made < n:
    sub = os.path.join(root, f"a{d // 100:03d}", f"b{d % 100:02d}")
    os.makedirs(sub, exist_ok=True)
    for i in range(min(100, n - made)):
        ext = random.choice(exts)
        name = f"f{i:03d}" + ("." + ext if ext else "")
        size = random.randint(0, 2_000_000)
        if random.random() < 0.0002:
            size = random.randint(100 * 1024 * 1024, 800 * 1024 * 1024)
        p = os.path.join(sub, name)
        with open(p, "wb") as f:
            if size:
                f.truncate(size)
        t = now - random.uniform(0, 3 * 365 * 86400)
        os.utime(p, (t, t))
        made += 1
    d += 1
PY
touch "$dir/.complete-$n"
