# Sourced by the GUI tests: use_fixture_home WORK empties WORK and makes a Windows-like home in
# it, points every home, temporary and desktop folder variable there, and forgets the
# developer's own session bus and Wayland display, so no test reaches the real desktop.
use_fixture_home() {
  local work=$1 home=$1/home
  rm -rf "$work"
  mkdir -p "$home/AppData/Local/Temp" "$home/AppData/Roaming" "$work/runtime"
  chmod 700 "$work/runtime"
  export HOME=$home USERPROFILE=$home LOCALAPPDATA=$home/AppData/Local APPDATA=$home/AppData/Roaming
  export TMP=$home/AppData/Local/Temp TEMP=$home/AppData/Local/Temp
  export XDG_RUNTIME_DIR=$work/runtime XDG_CONFIG_HOME=$home/.config XDG_CACHE_HOME=$home/.cache
  export XDG_DATA_HOME=$home/.local/share NO_AT_BRIDGE=1
  unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY
}
