#!/usr/bin/env bash
# End-to-end run of the real window: `vessa --demo` under Xvfb; xdotool clicks Read and a
# copy button, xclip reads the URL off the clipboard, a double-click on the file-name box
# raises the "提示" notice, the context menu opens the settings dialog, and screenshots of
# the filled window, the dialog and the window at twice the scale are saved. Then a reply
# with an odd file name reaches the clipboard byte for byte as `vessa-cli resolve --json`
# reports it, the window's size hints allow no resize, and a bad settings file is shown
# in a box before the program ends.
#   tools/e2e-window.sh PATH/TO/vessa [OUTPUT_DIR]
# vessa-cli and vessa-reply-server are taken from the same build tree.
set -euo pipefail

vessa=${1:?usage: e2e-window.sh PATH/TO/vessa [OUTPUT_DIR]}
out=${2:-$PWD/e2e-window}
mkdir -p "$out"
build=$(cd "$(dirname "$vessa")/.." && pwd)
cli=$build/cli/vessa-cli
replyserver=$build/tests/app/vessa-reply-server

# Without a display of our own, run again inside a fresh Xvfb.
if [ "${VESSA_E2E_INNER:-}" != 1 ]; then
  for tool in xvfb-run xauth xdotool xclip scrot xprop; do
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

# Fixed size: the size hints give equal minimum and maximum sizes.
hints=$(xprop -id "$win" WM_NORMAL_HINTS)
min=$(echo "$hints" | sed -n 's/.*minimum size: \([0-9]* by [0-9]*\).*/\1/p')
max=$(echo "$hints" | sed -n 's/.*maximum size: \([0-9]* by [0-9]*\).*/\1/p')
[ -n "$min" ] && [ "$min" = "$max" ] || fail "the window can be resized: $hints"
# ... and the Motif hints offer neither the resize function (2) nor resize handles (4).
motif=$(xprop -id "$win" _MOTIF_WM_HINTS | sed -n 's/.*= //p' | tr -d ' ')
IFS=, read -r _ functions decorations _ <<<"$motif"
[ -n "$functions" ] && (( (functions & 2) == 0 && (decorations & 4) == 0 )) ||
  fail "the window offers a resize: _MOTIF_WM_HINTS = $motif"
echo "e2e-window: fixed size $min, no resize offered"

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
kill $pid2 2>/dev/null || true
wait $pid2 2>/dev/null || true

# An odd file name (no-break space, line separator, CR LF, a lone CR) travels unchanged
# from the reply to the clipboard; vessa-cli reports the same name for the same reply.
for tool in "$cli" "$replyserver"; do [ -x "$tool" ] || fail "$tool is not built"; done
printf '{"State":true,"FileName":"A\\u00a0B\\u2028C\\r\\nD\\rE","Sha1":"1F0A7C3E9B2D4F6A8C0E1B3D5F7A9C2E4B6D8F0A","DownloadUrl":[{"Url":"http://t.example.com/1"},{"Url":"http://n.example.com/2"},{"Url":"http://b.example.com/3"}]}' >"$out/odd-reply.json"
rm -f "$out/reply-server.in"
mkfifo "$out/reply-server.in"
"$replyserver" "$out/odd-reply.json" <"$out/reply-server.in" >"$out/reply-server.port" &
server=$!
exec 3>"$out/reply-server.in"  # the server runs until this closes
trap 'exec 3>&-; kill $pid $pid2 $server 2>/dev/null || true; wait 2>/dev/null || true' EXIT
for _ in $(seq 50); do [ -s "$out/reply-server.port" ] && break; sleep 0.1; done
port=$(cat "$out/reply-server.port")
[ -n "$port" ] || fail "the reply server did not start"
printf '{ "caption": "Vessa exact", "apiHost": "127.0.0.1:%s" }\n' "$port" >"$out/exact.json"
"$cli" resolve --json --settings "$out/exact.json" abcde12345 >"$out/exact-cli.json" || fail "vessa-cli resolve failed"
grep -qF '"fileName":"A\u00A0B\u2028C\r\nD\rE"' "$out/exact-cli.json" || fail "vessa-cli reports $(cat "$out/exact-cli.json")"
"$vessa" --settings "$out/exact.json" >"$out/exact.log" 2>&1 &
pid=$!
win=$(find_window 60 '^Vessa exact$') || fail "the second window did not appear"
printf '' | xclip -selection clipboard
click_at "$win" 586 18
note=""
deadline=$((SECONDS + 30))
while [ -z "$note" ] && [ $SECONDS -lt $deadline ]; do
  sleep 0.5
  click_at "$win" 196 59 2
  note=$(find_window 2 '^提示$' || true)
done
[ -n "$note" ] || fail "no notice after the double-click on the odd file name"
got=$(xclip -o -selection clipboard | od -An -tx1 | tr -d ' \n')
want=$(printf 'A\xc2\xa0B\xe2\x80\xa8C\r\nD\rE' | od -An -tx1 | tr -d ' \n')
[ "$got" = "$want" ] || fail "the clipboard holds $got, not $want"
echo "e2e-window: the odd file name reached the clipboard unchanged"
kill $pid 2>/dev/null || true
wait $pid 2>/dev/null || true

# A bad settings file: a box says what is wrong, and the program ends with status 2.
printf '{\n  "caption": "x",\n}\n' >"$out/bad.json"
set +e
"$vessa" --settings "$out/bad.json" >"$out/bad.log" 2>&1 &
pid=$!
set -e
box=$(find_window 30 '^Vessa$') || fail "no box for the bad settings file"
xdotool windowfocus --sync "$box" key Return
set +e
wait $pid
status=$?
set -e
[ $status -eq 2 ] || fail "a bad settings file ended with status $status"
grep -qF "bad.json:2:17: trailing comma before '}'" "$out/bad.log" || fail "stderr: $(cat "$out/bad.log")"
echo "e2e-window: bad settings shown in a box, status 2"
echo "e2e-window: 1 passed, 0 failed"
