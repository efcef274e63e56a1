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

# timed FILE FN: runs the shell function FN and appends "wall_ms cpu_ms" (user + system time
# of FN's processes) to FILE.
timed() {
  local s t0 t1
  t0=$(awk '{print $14 + $15 + $16 + $17}' /proc/$$/stat)
  s=$(now_ms); "$2" >/dev/null
  local wall=$(( $(now_ms) - s ))
  t1=$(awk '{print $14 + $15 + $16 + $17}' /proc/$$/stat)
  echo "$wall $(( (t1 - t0) * 1000 / $(getconf CLK_TCK) ))" >>"$1"
}

# interleave LABEL RUNS PREP OURS THEIRS: runs the shell functions OURS and THEIRS in turn,
# RUNS times each after one warm-up of each, with the function PREP before every run (":"
# for none). Prints both medians and the median of the pairwise ratios OURS/THEIRS, of wall
# time and of processor time (user + system: on a shared, loaded machine the fairer figure),
# so a drift in the machine's speed hits both sides of each pair alike.
interleave() {
  local label="$1" runs="$2" prep="$3" ours="$4" theirs="$5" i
  local fa fb
  fa=$(mktemp -p "${build:-.}") fb=$(mktemp -p "${build:-.}")
  "$prep"; "$ours" >/dev/null; "$prep"; "$theirs" >/dev/null
  for ((i = 0; i < runs; i++)); do
    "$prep"; timed "$fa" "$ours"
    "$prep"; timed "$fb" "$theirs"
  done
  paste -d' ' "$fa" "$fb" | awk -v label="$label" '
    function med(a, n,   i, j, t) {
      for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j-1] > a[j]; j--) { t = a[j]; a[j] = a[j-1]; a[j-1] = t }
      return n % 2 ? a[(n+1)/2] : (a[n/2] + a[n/2+1]) / 2
    }
    { n++; wa[n]=$1; ca[n]=$2; wb[n]=$3; cb[n]=$4
      rw[n] = $3 > 0 ? $1 / $3 : 0; rc[n] = $4 > 0 ? $2 / $4 : 0; pairs = pairs sprintf(" %.2f", rw[n]) }
    END {
      printf "%s (%d pairs)\n", label, n
      printf "  wall: ours %d ms, theirs %d ms, ratio %.2f (pairs:%s)\n", med(wa, n), med(wb, n), med(rw, n), pairs
      printf "  cpu:  ours %d ms, theirs %d ms, ratio %.2f\n", med(ca, n), med(cb, n), med(rc, n)
    }'
  rm -f "$fa" "$fb"
}

# need_tool PROGRAM PACKAGE: installs the Debian package when the program is missing (bench
# tools only; the tests never need them).
need_tool() {
  command -v "$1" >/dev/null && return 0
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "$2"
}
