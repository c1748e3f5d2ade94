#!/usr/bin/env bash
# End-to-end run of the real window: `vessa --demo` under Xvfb; xdotool clicks Read and a
# copy button, xclip reads the URL off the clipboard, a double-click on the file-name box
# raises the "提示" notice, the context menu opens the settings dialog, and screenshots of
# the filled window, the dialog and the window at twice the scale are saved.
#   tools/e2e-window.sh PATH/TO/vessa [OUTPUT_DIR]
set -euo pipefail

vessa=${1:?usage: e2e-window.sh PATH/TO/vessa [OUTPUT_DIR]}
out=${2:-$PWD/e2e-window}
mkdir -p "$out"

# Without a display of our own, run again inside a fresh Xvfb.
if [ "${VESSA_E2E_INNER:-}" != 1 ]; then
  for tool in xvfb-run xauth xdotool xclip scrot; do
    command -v "$tool" >/dev/null || { echo "e2e-window: $tool is missing (tools/setup.sh installs it)" >&2; exit 1; }
  done
  VESSA_E2E_INNER=1 exec xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" "$0" "$vessa" "$out"
fi

fail() { echo "e2e-window: FAIL: $*" >&2; exit 1; }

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

settings=$out/settings.json
printf '{ "caption": "Vessa e2e" }\n' > "$settings"
"$vessa" --demo --settings "$settings" >"$out/vessa.log" 2>&1 &
pid=$!
trap 'kill $pid 2>/dev/null || true; wait $pid 2>/dev/null || true' EXIT

win=$(find_window 60 '^Vessa e2e$') || fail "the window did not appear"
echo "e2e-window: window $win"

# Read (cmdGetURL at 536,8 101x21), then the first copy button (Command3: Frame1 at 4,32
# plus 632,41, 53x21). Until the query has filled the box a copy copies nothing, so both
# are clicked again until the URL arrives (a click during the query is dropped).
printf '' | xclip -selection clipboard
url=""
deadline=$((SECONDS + 60))
while [ $SECONDS -lt $deadline ]; do
  click_at "$win" 586 18
  sleep 0.5
  click_at "$win" 662 83
  url=$(xclip -o -selection clipboard 2>/dev/null || true)
  case "$url" in http://*) break ;; esac
done
case "$url" in http://127.0.0.1:*) echo "e2e-window: clipboard holds $url" ;; *) fail "clipboard holds '$url'" ;; esac

# The filled window; moving the pointer off it first keeps hover looks out of the picture.
xdotool mousemove 1000 700
sleep 0.3
eval "$(xdotool getwindowgeometry --shell "$win")"
scrot -o -a "$X,$Y,$WIDTH,$HEIGHT" "$out/window.png" || fail "no screenshot"
echo "e2e-window: screenshot $out/window.png"

# Double-click the file-name box (Text3(0): Frame1 at 4,32 plus 76,16, 233x23).
click_at "$win" 196 59 2
find_window 20 '^提示$' >/dev/null || fail "no notice titled 提示 after the double-click"
echo "e2e-window: notice 提示 shown"

# Waits up to $1 seconds until no visible window matches the pattern $2.
gone() {
  local deadline=$((SECONDS + $1))
  while [ $SECONDS -lt $deadline ]; do
    xdotool search --onlyvisible --name "$2" >/dev/null 2>&1 || return 0
    sleep 0.2
  done
  return 1
}

# Close the notice, then the context menu of the bare surface (right of Read, above
# Frame1) opens the settings dialog with its first entry.
notice=$(find_window 5 '^提示$') || fail "the notice went away by itself"
xdotool windowfocus --sync "$notice" key Return
gone 10 '^提示$' || fail "the notice did not close"
xdotool mousemove --window "$win" 700 16
sleep 0.2
xdotool click 3
sleep 0.5
xdotool key Down Return
dialog=$(find_window 20 '^Vessa (设置|settings)$') || fail "the context menu did not open the settings dialog"
echo "e2e-window: settings dialog $dialog"
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$dialog")"
scrot -o -a "$X,$Y,$WIDTH,$HEIGHT" "$out/settings-dialog.png" || fail "no screenshot of the dialog"
xdotool windowfocus --sync "$dialog" key Escape
gone 10 '^Vessa (设置|settings)$' || fail "Escape did not close the settings dialog"

# vessa --configure: the dialog alone; a new host typed into the first field and Return
# (Save) write the file with mode 600 and end the program with status 0.
configured=$out/configured/settings.json
rm -rf "$out/configured"
"$vessa" --configure --settings "$configured" >"$out/configure.log" 2>&1 &
cpid=$!
alone=$(find_window 60 '^Vessa (设置|settings)$') || fail "vessa --configure showed no dialog"
xdotool windowfocus --sync "$alone"
sleep 0.3
xdotool key ctrl+a type --delay 20 'api.example.net:8080'
xdotool key Return
status=0
wait $cpid || status=$?
[ $status -eq 0 ] || fail "vessa --configure ended with status $status"
grep -q '"apiHost": "api.example.net:8080"' "$configured" || fail "the saved file lacks the new host"
[ "$(stat -c %a "$configured")" = 600 ] || fail "the saved file has mode $(stat -c %a "$configured")"
echo "e2e-window: vessa --configure saved $configured"

# The window at twice the scale, for the picture in docs/.
QT_SCALE_FACTOR=2 "$vessa" --demo --settings "$settings" >"$out/vessa-2x.log" 2>&1 &
pid2=$!
trap 'kill $pid $pid2 2>/dev/null || true; wait $pid $pid2 2>/dev/null || true' EXIT
kill $pid 2>/dev/null || true
wait $pid 2>/dev/null || true
win2=$(find_window 60 '^Vessa e2e$') || fail "the window at 2x did not appear"
sleep 1
eval "$(xdotool getwindowgeometry --shell "$win2")"
[ "$WIDTH" -ge 1540 ] || fail "the window at 2x is $WIDTH pixels wide"
scrot -o -a "$X,$Y,$WIDTH,$HEIGHT" "$out/window-2x.png" || fail "no screenshot at 2x"
echo "e2e-window: screenshot $out/window-2x.png"
echo "e2e-window: 1 passed, 0 failed"
