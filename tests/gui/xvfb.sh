# Sourced by the GUI tests: start_xvfb starts a private X server on a free display, chosen by
# the server itself (-displayfd), so tests running side by side never share or race for one.
# Sets DISPLAY; the server ends with the test's shell. Answers 1 when no server can start.
start_xvfb() {
  local fdfile=$1/xvfb.display
  rm -f "$fdfile"
  Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>"$fdfile" >"$1/xvfb.log" 2>&1 &
  XVFB_PID=$!
  trap 'kill "$XVFB_PID" 2>/dev/null' EXIT
  local i
  for ((i = 0; i < 100; i++)); do
    if [ -s "$fdfile" ]; then
      export DISPLAY=":$(tr -dc 0-9 <"$fdfile")"
      return 0
    fi
    kill -0 "$XVFB_PID" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
