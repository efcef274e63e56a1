# Shared by the compare_*.sh scripts; source it.

# Best wall time in ms of 5 runs of "$@".
best() {
  local b=999999
  for _ in 1 2 3 4 5; do
    local s e t
    s=$(date +%s%N); "$@" >/dev/null; e=$(date +%s%N)
    t=$(( (e - s) / 1000000 )); [ "$t" -lt "$b" ] && b=$t
  done
  echo "$b"
}

# Mean time in ms of one benchmark of a Google Benchmark program: bench_mean BIN NAME [TREE]
bench_mean() {
  TOLVARIS_BENCH_TREE="${3:-}" "$1" --benchmark_format=csv 2>/dev/null | awk -F, -v n="$2" '$1 ~ n {print $3}'
}

# ratio LABEL OURS THEIRS
ratio() {
  awk -v l="$1" -v a="$2" -v b="$3" 'BEGIN { if (b > 0) printf "ratio %s: %.2f\n", l, a / b }'
}
