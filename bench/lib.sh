# Shared by the compare_*.sh scripts; source it.
#
# side_by_side LABEL RUNS [COLD_RUNS]: times the shell functions `ours` and `theirs` (defined by
# the script) in turn, A B B A A B ..., warm cache and, where /proc/sys/vm/drop_caches can be
# written, cold (3 runs by default: dropping the caches slows everyone on a shared machine);
# prints each side's median wall time, the median of the per-pair ratios ours/theirs and its
# range, and the load average the machine had.

# Wall milliseconds of one call of "$@".
time_ms() {
  local s e
  s=$(date +%s%N); "$@" >/dev/null; e=$(date +%s%N)
  echo $(( (e - s) / 1000000 ))
}

median() { sort -n | awk '{ a[NR] = $1 } END { if (NR % 2) print a[(NR + 1) / 2]; else print (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }

can_drop_caches() { [ -w /proc/sys/vm/drop_caches ] && sync && { echo 3 >/proc/sys/vm/drop_caches; } 2>/dev/null; }
drop_if_cold() { if [ "$1" = cold ]; then can_drop_caches || true; fi; }

# one_mode LABEL RUNS warm|cold
one_mode() {
  local label=$1 runs=$2 mode=$3 i a b
  local as=() bs=() rs=()
  ours >/dev/null; theirs >/dev/null  # warm up (and check that both run)
  for ((i = 0; i < runs; i++)); do
    if (( i % 2 == 0 )); then
      drop_if_cold "$mode"; a=$(time_ms ours)
      drop_if_cold "$mode"; b=$(time_ms theirs)
    else
      drop_if_cold "$mode"; b=$(time_ms theirs)
      drop_if_cold "$mode"; a=$(time_ms ours)
    fi
    as+=("$a"); bs+=("$b")
    rs+=("$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.3f", (b > 0 ? a / b : 0) }')")
  done
  local ma mb mr lo hi
  ma=$(printf '%s\n' "${as[@]}" | median)
  mb=$(printf '%s\n' "${bs[@]}" | median)
  mr=$(printf '%s\n' "${rs[@]}" | median)
  lo=$(printf '%s\n' "${rs[@]}" | sort -n | head -1)
  hi=$(printf '%s\n' "${rs[@]}" | sort -n | tail -1)
  printf '%-34s %s, %d runs: ours %s ms, theirs %s ms, ratio %.2f (%.2f-%.2f), load %s, %s cpus\n' \
    "$label" "$mode" "$runs" "$ma" "$mb" "$mr" "$lo" "$hi" "$(cut -d' ' -f1-3 /proc/loadavg)" "$(nproc)"
}

side_by_side() {
  local label=$1 runs=${2:-7} cold_runs=${3:-3}
  one_mode "$label" "$runs" warm
  if [ "$cold_runs" -gt 0 ] && can_drop_caches; then
    one_mode "$label" "$cold_runs" cold
  else
    echo "$label cold: skipped (/proc/sys/vm/drop_caches cannot be written here)"
  fi
}

# Peak resident memory in KiB of one run of "$@".
peak_kib() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }

# ratio LABEL OURS THEIRS
ratio() {
  awk -v l="$1" -v a="$2" -v b="$3" 'BEGIN { if (b > 0) printf "ratio %s: %.2f\n", l, a / b }'
}

# Milliseconds since the epoch.
now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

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
