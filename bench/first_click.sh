#!/usr/bin/env bash
# How soon the real window is ready: from the start of build/tolvaris to its first drawn page and
# to its first answered click, against a minimal WebKitGTK window (the same engine settings,
# bench/minimal_window.cpp) loading a trivial local page, in the same run: the two start in turn,
# each under a private Xvfb (software rendering) with a fixture home on a private session bus,
# and each side's median of the runs is printed with the difference.
#   bench/first_click.sh [BUILD_DIR] [RUNS]     (default: build, 5)
# The first start shows the welcome, so the first click a user can make is its "Get started";
# it is answered when the welcome is gone. The minimal page's one button fills the window and
# turns light when clicked. Both windows draw without motion (GTK's animations off, so the page
# sees reduced motion): a fade would blur when a click was answered.
# Goal: first answered click <= 1.0 s, within 0.35 s of the minimal window.
set -u
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath -m "${1:-$here/../build}")
runs=${2:-5}
work=$build/bench-first-click
exe=$build/tolvaris
xwin=$build/bench/tolvaris_bench_xwindow
mini=$build/bench/tolvaris_bench_minimal_window

if [ "${3:-}" != inner ]; then
  for tool in Xvfb dbus-run-session; do
    command -v "$tool" >/dev/null || { echo "needs $tool"; exit 2; }
  done
  for f in "$exe" "$xwin" "$mini"; do
    [ -x "$f" ] || { echo "needs $f (build first)"; exit 2; }
  done
  . "$here/../tests/gui/fixture_home.sh"
  use_fixture_home "$work"
  . "$here/../tests/gui/xvfb.sh"
  start_xvfb "$work" || { echo "no X server could be started"; exit 2; }
  dbus-run-session -- "$0" "$build" "$runs" inner 2> >(grep -v '^dbus-daemon\|fd limit\|SpiRegistry' >&2)
  exit
fi

# Inside the private display and session bus.
mkdir -p "$XDG_CONFIG_HOME/gtk-3.0"
printf '[Settings]\ngtk-enable-animations=false\n' >"$XDG_CONFIG_HOME/gtk-3.0/settings.ini"
page=$work/minimal.html
cat >"$page" <<'HTML'
<!DOCTYPE html>
<html><head><meta charset="UTF-8"><title>Minimal</title></head>
<body style="margin:0">
<button id="b" style="position:fixed;inset:0;border:0;background:#3050a0;color:#fff">Start</button>
<script>
document.getElementById('b').addEventListener('click', (e) => { e.target.style.background = '#f0f0f0'; });
</script>
</body></html>
HTML

pid=
cleanup() { [ -n "$pid" ] && kill "$pid" 2>/dev/null; }
trap cleanup EXIT

# one TITLE PAGE(X Y W H) CLICK(X Y) TARGET(X Y W H) -- PROGRAM...: "drawn_ms clicked_ms" (see
# x_window.c's first-click)
one() {
  local title=$1 geometry=("${@:2:10}") t0 got
  shift 12
  rm -rf "$HOME/.tolvaris"  # a first start each time
  t0=$(date +%s%N)
  "$@" >>"$work/out" 2>>"$work/err" &
  pid=$!
  got=$("$xwin" first-click "$title" "$t0" "${geometry[@]}" 2>>"$work/err") || got="- -"
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  pid=
  echo "$got"
}

# The main area; "Get started", and the target the welcome's heading above it, which is drawn
# with the welcome and gone with it. The minimal page: its button everywhere.
welcome=(300 80 1000 850 557 620 612 422 205 16)
button=(300 80 1000 850 700 500 300 200 800 600)
echo "first click: $(date -u '+%F %T UTC'), $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg), $runs runs"
: >"$work/ours"; : >"$work/minimal"
for ((i = 0; i < runs; i++)); do
  # Alternating which starts first, so a drift in the machine's load hits both alike.
  if ((i % 2 == 0)); then
    one Tolvaris "${welcome[@]}" -- "$exe" >>"$work/ours"
    one Minimal "${button[@]}" -- "$mini" "$page" >>"$work/minimal"
  else
    one Minimal "${button[@]}" -- "$mini" "$page" >>"$work/minimal"
    one Tolvaris "${welcome[@]}" -- "$exe" >>"$work/ours"
  fi
done
paste -d' ' "$work/ours" "$work/minimal" | awk '
  function med(a, n,   i, j, t) {
    for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j-1] > a[j]; j--) { t = a[j]; a[j] = a[j-1]; a[j-1] = t }
    return n % 2 ? a[(n+1)/2] : (a[n/2] + a[n/2+1]) / 2
  }
  $1 != "-" && $3 != "-" { n++; od[n] = $1; oc[n] = $2; md[n] = $3; mc[n] = $4; runs = runs sprintf(" %d/%d", $2, $4) }
  $1 == "-" || $3 == "-" { missed++ }
  END {
    if (n == 0) { print "no run finished (see the out and err files beside the runs)"; exit 1 }
    printf "first drawn page:      tolvaris %.2f s, minimal window %.2f s, difference %.2f s\n", med(od, n) / 1000, med(md, n) / 1000, (med(od, n) - med(md, n)) / 1000
    printf "first answered click:  tolvaris %.2f s, minimal window %.2f s, difference %.2f s\n", med(oc, n) / 1000, med(mc, n) / 1000, (med(oc, n) - med(mc, n)) / 1000
    printf "  (%d runs, clicks in ms tolvaris/minimal:%s)%s\n", n, runs, missed ? sprintf("; %d runs gave no answer within 60 s", missed) : ""
  }'
