# Helpers for the end-to-end scripts that drive the real window under Xvfb; sourced, with
# E2E_NAME set to the script's name for its messages.

fail() { echo "$E2E_NAME: FAIL: $*" >&2; exit 1; }

# The program keeps state (the batch list, aria2's session) under XDG_STATE_HOME: each run
# gets a folder of its own, so runs never see each other's rows nor the user's.
e2e_private_state() {
  export XDG_STATE_HOME="$out/state"
  rm -rf "$XDG_STATE_HOME"
  mkdir -p "$XDG_STATE_HOME"
}

# Without a display of our own, runs the calling script again inside a fresh Xvfb of the
# given screen size ($1, e.g. 1024x768); the script's arguments follow. -noreset: the
# server would otherwise reset when its last client leaves, and a program started just
# then could not connect.
e2e_under_xvfb() {
  local screen=$1
  shift
  [ "${VESSA_E2E_INNER:-}" = 1 ] && return 0
  for tool in xvfb-run xauth xdotool xclip scrot xprop cmp; do
    command -v "$tool" >/dev/null || { echo "$E2E_NAME: $tool is missing (tools/setup.sh installs it)" >&2; exit 1; }
  done
  VESSA_E2E_INNER=1 exec xvfb-run -a -s "-screen 0 ${screen}x24 -nolisten tcp -noreset" "$0" "$@"
}

# Starts `$vessa --demo` with the settings file $out/settings.json (caption "Vessa e2e",
# and the members of E2E_SETTINGS, e.g. '"downloadFolder": "/tmp/x"', when set), stopped
# when the script exits; sets settings, pid and win (the window once visible).
start_demo_window() {
  settings=$out/settings.json
  printf '{ "caption": "Vessa e2e"%s }\n' "${E2E_SETTINGS:+, $E2E_SETTINGS}" >"$settings"
  "$vessa" --demo --settings "$settings" >"$out/vessa.log" 2>&1 &
  pid=$!
  trap 'kill $pid 2>/dev/null || true; wait $pid 2>/dev/null || true' EXIT
  win=$(find_window 60 '^Vessa e2e$') || fail "the window did not appear"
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

# Waits up to $1 seconds until no visible window matches the pattern $2.
gone() {
  local deadline=$((SECONDS + $1))
  while [ $SECONDS -lt $deadline ]; do
    xdotool search --onlyvisible --name "$2" >/dev/null 2>&1 || return 0
    sleep 0.2
  done
  return 1
}

# Moves the pointer to x,y of the window ($1 $2 $3), or of the screen when the window is
# "root", and waits until the server reports it there.
pointer_to() {
  local X=0 Y=0 WIDTH HEIGHT SCREEN WINDOW deadline=$((SECONDS + 10)) want here
  if [ "$1" = root ]; then
    xdotool mousemove "$2" "$3"
  else
    eval "$(xdotool getwindowgeometry --shell "$1")"
    xdotool mousemove --window "$1" "$2" "$3"
  fi
  want="$((X + $2)),$((Y + $3))"
  while [ $SECONDS -lt $deadline ]; do
    here=$(xdotool getmouselocation --shell | sed -n 's/^[XY]=//p' | paste -sd, -)
    [ "$here" = "$want" ] && return 0
    sleep 0.05
  done
  fail "the pointer did not reach $want (it is at $here)"
}

click_at() {  # window x y [repeat] [button]
  pointer_to "$1" "$2" "$3"
  xdotool click --repeat "${4:-1}" --delay 120 "${5:-1}"
}

# Waits up to $1 seconds until the window $2 has the input focus.
focused() {
  local deadline=$((SECONDS + $1))
  xdotool windowfocus "$2" 2>/dev/null || true
  while [ $SECONDS -lt $deadline ]; do
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$2" ] && return 0
    sleep 0.1
  done
  return 1
}

# Saves a screenshot of the window $1 to $2 once its pixels have stopped changing (two
# shots in a row alike), so a repaint in progress (a hover look going, a first paint) is
# not caught; a blinking text cursor only makes it wait for two shots of one phase.
# Waits up to 30 seconds.
settled_shot() {
  local X Y WIDTH HEIGHT SCREEN deadline=$((SECONDS + 30)) last="$2.last.png"
  eval "$(xdotool getwindowgeometry --shell "$1")"
  scrot -o -a "$X,$Y,$WIDTH,$HEIGHT" "$last" || return 1
  while [ $SECONDS -lt $deadline ]; do
    sleep 0.1
    scrot -o -a "$X,$Y,$WIDTH,$HEIGHT" "$2" || break
    cmp -s "$last" "$2" && { rm -f "$last"; return 0; }
    mv "$2" "$last"
  done
  rm -f "$last"
  return 1
}
