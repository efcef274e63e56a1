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
