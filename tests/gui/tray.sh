#!/usr/bin/env bash
# The tray under a stand-in notification area (a private session bus with a fake watcher),
# driven through the menu the icon exports: its items and texts, the readout in the icon's
# title, the window hidden (not ended) by its close button, a second start showing it again
# and ending at once, "Free up space…" showing it again, and "Quit Tolvaris" ending the
# program with exit code 0. Exits 77 (skipped) when no X server or session bus can be started
# here.
set -u
exe=$1
host=$2
work=$(realpath -m "$3")

if [ "${4:-}" != inner ]; then
  for tool in Xvfb dbus-run-session gdbus; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
  done
  . "$(dirname "$0")/fixture_home.sh"
  use_fixture_home "$work"
  . "$(dirname "$0")/xvfb.sh"
  if ! start_xvfb "$work"; then
    echo "SKIP: no X server could be started here"
    exit 77
  fi
  timeout 280 dbus-run-session -- "$0" "$exe" "$host" "$work" inner >"$work/log" 2>"$work/bus-err"
  rc=$?
  cat "$work/log"
  if [ "$rc" -ne 0 ]; then
    echo "--- the program's standard output and error"
    cat "$work/out" "$work/err" 2>/dev/null
  fi
  exit "$rc"
fi

# Inside the virtual display and the private session bus.
fail() { echo "FAIL: $*"; kill "$tp" "$hp" 2>/dev/null; exit 1; }
# How long any wait holds, in tenths of a second: it catches a hang, it does not time the
# program, which a loaded machine may keep waiting for seconds.
patience=600
# Runs the command every tenth of a second until it succeeds; fails once patience runs out.
eventually() {
  local i
  for ((i = 0; i < patience; i++)); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}
has_line() { grep -qF -- "$2" "$1" 2>/dev/null; }  # file, text
wait_for() { eventually has_line "$@"; }            # file, text
# The program has said `text` at least `count` times.
said() { [ "$(grep -cF -- "$2" "$work/out")" -ge "$1" ]; }  # count, text
said_at_least() { eventually said "$@"; }

"$host" >"$work/host.out" &
hp=$!
tp=
wait_for "$work/host.out" ready || fail "the stand-in notification area did not start"
TOLVARIS_SMOKE=1 "$exe" >"$work/out" 2>"$work/err" &
tp=$!
# The self-check closes the window once the page works; with a tray it only hides.
wait_for "$work/out" "smoke: window hidden" || fail "the window was not hidden by its close button"
kill -0 "$tp" 2>/dev/null || fail "closing the window ended the program although it has a tray"

# The icon registers with the notification area over the bus, which may come after the window.
wait_for "$work/host.out" registered || fail "no tray icon registered (nothing within 60 s)"
svc=$(awk '/^registered/ {print $2; exit}' "$work/host.out")
item=$(awk '/^registered/ {print $3; exit}' "$work/host.out")
[ "$item" = /org/ayatana/NotificationItem/tolvaris_tray ] || fail "no tray icon registered (got '$item')"
props=$(gdbus call --session --dest "$svc" --object-path "$item" \
  --method org.freedesktop.DBus.Properties.GetAll org.kde.StatusNotifierItem)
grep -qF "'Id': <'tolvaris-tray'>" <<<"$props" || fail "icon id: $props"
grep -qE "'Title': <'Tolvaris — [^']* reclaimable( · [^']*)? · click to open'>" <<<"$props" ||
  fail "no readout in the icon's title: $props"
echo "tray: icon tolvaris-tray with its readout"

menu() { gdbus call --session --dest "$svc" --object-path "$item/Menu" --method "com.canonical.dbusmenu.$1" -- "${@:2}"; }
layout=$(menu GetLayout 0 -1 '[]')
labels=$(grep -oE "'(label': <'[^']*'|type': <'separator')" <<<"$layout" | sed -E "s/'label': <'//; s/'$//; s/'type': <'separator/--/" | paste -sd '|')
[ "$labels" = "Open Tolvaris|--|Free up space…|Protection report…|--|Quit Tolvaris" ] ||
  fail "menu items: $labels"
echo "tray: menu $labels"
id_of() { grep -oE "\(([0-9]+), \{'label': <'$1'>" <<<"$layout" | grep -oE '[0-9]+' | head -1; }

# A second start brings the hidden window forward and ends at once, running nothing of its own.
timeout 60 "$exe" >"$work/out-second" 2>"$work/err-second"
rc=$?
[ "$rc" -eq 0 ] || fail "the second start ended with exit code $rc: $(cat "$work/err-second")"
grep -qF "already running" "$work/err-second" || fail "the second start said: $(cat "$work/err-second")"
grep -qF "smoke:" "$work/out-second" && fail "the second start opened a window of its own"
said_at_least 2 "smoke: window shown" || fail "the second start did not show the first one's window"
kill -0 "$tp" 2>/dev/null || fail "the second start ended the first"
echo "tray: a second start showed the running window and ended"
# The self-check closes the window again after each later show; the next show is asked for
# only once it is hidden, or it would find the window still up and show nothing.
hidden_again() {
  awk '/closing the window again/ { asked = NR } /smoke: window hidden/ && asked { hid = NR > asked }
       END { exit !hid }' "$work/out"
}
eventually hidden_again || fail "the shown window was not closed again"

menu Event "$(id_of 'Free up space…')" clicked '<0>' 0 >/dev/null
said_at_least 3 "smoke: window shown" || fail "\"Free up space…\" did not show the window"
echo "tray: Free up space… showed the window"

menu Event "$(id_of 'Quit Tolvaris')" clicked '<0>' 0 >/dev/null
ended() { ! kill -0 "$tp" 2>/dev/null; }
eventually ended || fail "\"Quit Tolvaris\" did not end the program"
wait "$tp"
rc=$?
[ "$rc" -eq 0 ] || fail "\"Quit Tolvaris\" ended the program with exit code $rc"
echo "tray: Quit Tolvaris ended the program with exit code 0"
kill "$hp" 2>/dev/null
echo "gui tray: passed"
