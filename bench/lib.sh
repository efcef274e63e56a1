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

# Milliseconds since the epoch.
now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

# The median of the numbers given.
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR]=$1} END {print (NR%2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2)}'; }

# The machine's load, for the record: several helpers share it.
load_note() { echo "load average: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) processors"; }

# True when the page cache can be dropped (cold runs); drop_cache drops it.
can_drop_cache() { [ -w /proc/sys/vm/drop_caches ] && [ "$(id -u)" -eq 0 ]; }
drop_cache() { sync; echo 3 > /proc/sys/vm/drop_caches; }

# interleave LABEL RUNS PREP OURS THEIRS: runs the shell functions OURS and THEIRS in turn,
# RUNS times each after one warm-up of each, with the function PREP before every run (":"
# for none). Prints both medians and the median of the pairwise ratios OURS/THEIRS, so a
# drift in the machine's speed hits both sides of each pair alike.
interleave() {
  local label="$1" runs="$2" prep="$3" ours="$4" theirs="$5" i s a b
  local ta=() tb=() r=()
  "$prep"; "$ours" >/dev/null; "$prep"; "$theirs" >/dev/null
  for ((i = 0; i < runs; i++)); do
    "$prep"; s=$(now_ms); "$ours" >/dev/null; a=$(( $(now_ms) - s ))
    "$prep"; s=$(now_ms); "$theirs" >/dev/null; b=$(( $(now_ms) - s ))
    ta+=("$a"); tb+=("$b")
    r+=("$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.3f", (b > 0 ? a / b : 0) }')")
  done
  printf '%-34s ours %7s ms | theirs %7s ms | ratio %s (pairs: %s)\n' "$label" \
    "$(median "${ta[@]}")" "$(median "${tb[@]}")" "$(median "${r[@]}")" "${r[*]}"
}

# need_tool PROGRAM PACKAGE: installs the Debian package when the program is missing (bench
# tools only; the tests never need them).
need_tool() {
  command -v "$1" >/dev/null && return 0
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "$2"
}
