# Helpers for the end-to-end scripts that drive the real window under Xvfb; sourced, with
# E2E_NAME set to the script's name for its messages.

fail() { echo "$E2E_NAME: FAIL: $*" >&2; exit 1; }

# Without a display of our own, runs the calling script again inside a fresh Xvfb of the
# given screen size ($1, e.g. 1024x768); the script's arguments follow.
e2e_under_xvfb() {
  local screen=$1
  shift
  [ "${VESSA_E2E_INNER:-}" = 1 ] && return 0
  for tool in xvfb-run xauth xdotool xclip scrot; do
    command -v "$tool" >/dev/null || { echo "$E2E_NAME: $tool is missing (tools/setup.sh installs it)" >&2; exit 1; }
  done
  VESSA_E2E_INNER=1 exec xvfb-run -a -s "-screen 0 ${screen}x24 -nolisten tcp" "$0" "$@"
}

# Waits up to $1 seconds for a visible window whose name matches the pattern $2.
find_window() {
  local deadline=$((SECONDS + $1)) id
  while [ $SECONDS -lt $deadline ]; do
    id=$(xdotool search --onlyvisible --name "$2" 2>/dev/null | head -n 1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.2
  done
  return 1
}

click_at() {  # window x y [repeat]
  xdotool mousemove --window "$1" "$2" "$3"
  sleep 0.1
  xdotool click --repeat "${4:-1}" --delay 120 1
}
