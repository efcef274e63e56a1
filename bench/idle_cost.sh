#!/usr/bin/env bash
# What the real window costs while nobody uses it. Starts build/tolvaris under a private Xvfb
# (software rendering) with a fixture home and a stand-in notification area on a private session
# bus, and prints the CPU of the program and its web processes over 10 s (in % of one core) in
# each state: the welcome shown at the first start, the dashboard right after input, the
# dashboard idle, the window hidden to the tray and shown again; the memory (PSS) of all of them
# together; and how long the main area stays blank when the window comes back from the tray.
#   bench/idle_cost.sh [BUILD_DIR]     (default: build)
# TOLVARIS_BENCH_SETTLE: seconds each start is given before measuring (default 20; more on a
# loaded machine, where the page's start-up work would count as idle cost).
# Goals: dashboard idle <= 15 %, hidden <= 1 %, PSS after 30 s <= 400 MB, the page shown at
# once when the window comes back.
set -u
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath -m "${1:-$here/../build}")
work=$build/bench-idle
exe=$build/tolvaris
host=$build/tolvaris_fake_tray_host
xwin=$build/bench/tolvaris_bench_xwindow

if [ "${2:-}" != inner ]; then
  for tool in Xvfb dbus-run-session gdbus sqlite3; do
    command -v "$tool" >/dev/null || { echo "needs $tool"; exit 2; }
  done
  for f in "$exe" "$host" "$xwin"; do
    [ -x "$f" ] || { echo "needs $f (build first)"; exit 2; }
  done
  . "$here/../tests/gui/fixture_home.sh"
  use_fixture_home "$work"
  . "$here/../tests/gui/xvfb.sh"
  start_xvfb "$work" || { echo "no X server could be started"; exit 2; }
  # Not exec: the X server ends with this shell. The bus's own chatter is left out.
  dbus-run-session -- "$0" "$build" inner 2> >(grep -v '^dbus-daemon\|fd limit\|SpiRegistry' >&2)
  exit
fi

# Inside the private display and session bus.
tick=$(getconf CLK_TCK)
settle=${TOLVARIS_BENCH_SETTLE:-20}  # s for the page to load and start up before measuring
pids=()
cleanup() { kill "${pids[@]}" 2>/dev/null; }
trap cleanup EXIT
say() { printf '%-44s %s\n' "$1" "$2"; }

# The program and every process below it (the web and network processes).
family() {
  local all
  all=$(ps -e -o pid=,ppid=)
  awk -v root="$1" '{ parent[$1] = $2 } END {
    print root
    do { grew = 0
      for (p in parent) if (!(p in seen) && (parent[p] in seen || parent[p] == root)) { seen[p]; print p; grew = 1 }
    } while (grew) }' <<<"$all"
}
ticks() {  # utime + stime of the family, in clock ticks
  local sum=0 p f
  for p in $(family "$1"); do
    f=$(cut -d')' -f2- "/proc/$p/stat" 2>/dev/null) || continue
    set -- $f
    sum=$((sum + ${12} + ${13}))
  done
  echo "$sum"
}
cpu10() {  # label: % of one core over 10 s
  local a b
  a=$(ticks "$tp")
  sleep 10
  b=$(ticks "$tp")
  say "$1" "$(awk -v d=$((b - a)) -v t="$tick" 'BEGIN { printf "%.1f %% of one core", d / t / 10 * 100 }')"
}
pss() {
  local sum=0 p kb
  for p in $(family "$tp"); do
    kb=$(awk '/^Pss:/ { print $2 }' "/proc/$p/smaps_rollup" 2>/dev/null) || continue
    sum=$((sum + ${kb:-0}))
  done
  say "$1" "$((sum / 1024)) MB PSS ($(family "$tp" | wc -l) processes, $(($(date +%s) - started)) s after start)"
}
# The lit pixels of the main area (right of the sidebar, below the title bar), as on the screen.
# The window is looked up again: the first one of that title to appear may be GTK's group leader.
main_lit() { "$xwin" lit "$("$xwin" find Tolvaris)" 300 80 1000 850 2>/dev/null || echo 0; }
# Seconds until the main area is lit again as it was before hiding (half of its lit pixels).
until_painted() {  # label, lit pixels before hiding
  local t0 i
  if [ "$2" -lt 1000 ]; then
    say "$1" "not measured (the screen showed no page before hiding)"
    return
  fi
  t0=$(date +%s%N)
  for ((i = 0; i < 200; i++)); do
    if [ "$(main_lit)" -ge $(($2 / 2)) ]; then
      say "$1" "$(awk -v d=$(($(date +%s%N) - t0)) 'BEGIN { printf "%.1f s", d / 1e9 }')"
      return
    fi
    sleep 0.05
  done
  say "$1" "still blank after 10 s"
}
wait_for() {  # file, text, tenths of a second
  local i
  for ((i = 0; i < $3; i++)); do
    grep -qF -- "$2" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

# One start of the program with its tray; sets tp, win and the tray menu's helpers.
start_program() {
  : >"$work/host.out"
  "$host" >"$work/host.out" &
  hp=$!
  pids+=("$hp")
  wait_for "$work/host.out" ready 50 || { echo "the stand-in notification area did not start"; exit 1; }
  started=$(date +%s)
  "$exe" >>"$work/out" 2>>"$work/err" &
  tp=$!
  pids+=("$tp")
  win=
  for ((i = 0; i < 300; i++)); do
    win=$("$xwin" find Tolvaris 2>/dev/null) && break
    sleep 0.1
  done
  [ -n "$win" ] || { echo "no window appeared"; exit 1; }
  wait_for "$work/host.out" registered 300 || { echo "no tray icon registered"; exit 1; }
  svc=$(awk '/^registered/ {print $2; exit}' "$work/host.out")
  item=$(awk '/^registered/ {print $3; exit}' "$work/host.out")
  layout=$(menu GetLayout 0 -1 '[]')
}
menu() { gdbus call --session --dest "$svc" --object-path "$item/Menu" --method "com.canonical.dbusmenu.$1" -- "${@:2}"; }
menu_click() { menu Event "$(grep -oE "\(([0-9]+), \{'label': <'$1'>" <<<"$layout" | grep -oE '[0-9]+' | head -1)" clicked '<0>' 0 >/dev/null; }
quit_program() {
  menu_click 'Quit Tolvaris'
  wait "$tp" 2>/dev/null
  kill "$hp" 2>/dev/null
  wait "$hp" 2>/dev/null
}

echo "tolvaris idle cost: $(date -u '+%F %T UTC'), $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
# First start: the welcome shows over the dashboard.
start_program
sleep "$settle"
cpu10 "welcome shown (first start), idle"
quit_program

# The welcome was closed for good (as its buttons do), so the second start shows the dashboard.
storage=$HOME/.tolvaris/webview/localstorage/tolvaris_app_0.localstorage
sqlite3 "$storage" "INSERT INTO ItemTable VALUES ('tolvaris.onboarded', CAST(X'3100' AS BLOB))" ||
  { echo "could not mark the welcome as closed in $storage"; exit 1; }
start_program
sleep "$settle"
"$xwin" move 700 500
"$xwin" move 720 520
cpu10 "dashboard, the 10 s after input"
sleep 5
cpu10 "dashboard shown, idle"
pss "memory of the program and its web processes"

# Hidden to the tray by the window's close request.
lit=$(main_lit)
"$xwin" close "$win"
sleep 3
cpu10 "hidden to the tray"
pss "memory while hidden"
menu_click 'Open Tolvaris'
until_painted "shown again from the tray, main area painted" "$lit"
sleep 2
cpu10 "shown again from the tray, idle"
quit_program
