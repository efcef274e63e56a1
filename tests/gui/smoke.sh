#!/usr/bin/env bash
# Starts the real program under Xvfb with a fixture home, twice: the window "main" appears
# frameless at its size, the page loads from the program under its security policy and runs its
# own script (a module), a command goes there and back, an unknown command and a message without
# the token are refused, an event from the back end reaches the page's listener, the window's
# close button ends the program (there is no tray here), and what the page kept in local storage
# is there on the second start.
# Exits 77 (skipped) when no X server can be started here.
set -u
exe=$1
work=$(realpath -m "$2")

command -v Xvfb >/dev/null || { echo "SKIP: Xvfb is not installed"; exit 77; }
. "$(dirname "$0")/xvfb.sh"
. "$(dirname "$0")/fixture_home.sh"
# No desktop session: no tray, and nothing reaches the developer's own session bus.
use_fixture_home "$work"
export TOLVARIS_SMOKE=1
if ! start_xvfb "$work"; then
  echo "SKIP: no X server could be started here"
  exit 77
fi

fail=0
run() {
  local n=$1
  timeout 120 "$exe" >"$work/out$n" 2>"$work/err$n"
  local rc=$?
  cat "$work/out$n"
  if [ "$rc" -ne 0 ]; then
    echo "FAIL: run $n ended with exit code $rc"
    fail=1
  fi
}
expect() {
  local n=$1 text=$2
  if ! grep -qF -- "$text" "$work/out$n"; then
    echo "FAIL: run $n printed no line with: $text"
    fail=1
  fi
}

for n in 1 2; do
  run $n
  expect $n "smoke: window shown 1430x1000 undecorated"
  expect $n "smoke: page loaded tolvaris://app/index.html"
  expect $n '"host":"object"'
  expect $n '"page_script":"object"'
  expect $n '"app_info":{"version":"1.0.0","os":"windows"}'
  expect $n '"unknown":"Command no_such_command not found"'
  expect $n '"wrong_token":"{\"ok\":false,\"error\":\"message refused\"}"'
  expect $n '"inline_script_ran":false'
  expect $n 'smoke: events [{"event":"tray-nav","payload":"cleanup"}]'
  expect $n 'smoke: closing the window'
done
expect 1 '"stored":null'
expect 2 '"stored":"kept"'

if [ "$fail" -ne 0 ]; then
  echo "--- standard error of the runs"
  cat "$work/err1" "$work/err2"
  exit 1
fi
echo "gui smoke: passed"
