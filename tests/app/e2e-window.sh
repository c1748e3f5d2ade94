#!/usr/bin/env bash
# End-to-end run of the real window: `vessa --demo` under Xvfb; xdotool clicks Read and a
# copy button, xclip reads the URL off the clipboard, a double-click on the file-name box
# raises the "提示" notice, the context menu opens the settings dialog, Shift+F10 opens the
# menu from the input box and Ctrl+, the settings dialog, and screenshots of
# the filled window, the dialog and the window at twice the scale are saved. Then a reply
# with an odd file name reaches the clipboard byte for byte as `vessa-cli resolve --json`
# reports it, the window's size hints allow no resize, and a bad settings file is shown
# in a box before the program ends.
#   tests/app/e2e-window.sh PATH/TO/vessa [OUTPUT_DIR]
# vessa-cli, vessa-standin and vessa-reply-server are taken from the same build tree.
set -euo pipefail

vessa=${1:?usage: e2e-window.sh PATH/TO/vessa [OUTPUT_DIR]}
out=${2:-$PWD/e2e-window}
mkdir -p "$out"
build=$(cd "$(dirname "$vessa")/.." && pwd)
cli=$build/cli/vessa-cli
replyserver=$build/tests/app/vessa-reply-server
standin=$build/tools/vessa-standin

E2E_NAME=e2e-window
. "$(dirname "$0")/e2e-lib.sh"
e2e_under_xvfb 1920x1080 "$vessa" "$out"

# Clicks Read (cmdGetURL at 536,8 101x21) of the window $1, then runs the check "$2" twice
# a second until it succeeds. A click can be dropped (during a query Read takes none), so
# Read is clicked again every 5 seconds; gives up after 60 seconds.
read_until() {
  local deadline=$((SECONDS + 60)) again=0
  while [ $SECONDS -lt $deadline ]; do
    if [ $SECONDS -ge $again ]; then
      click_at "$1" 586 18
      again=$((SECONDS + 5))
    fi
    "$2" && return 0
    sleep 0.5
  done
  return 1
}

start_demo_window
echo "e2e-window: window $win"

# Read, then the first copy button (Command3: Frame1 at 4,32 plus 632,41, 53x21). Until
# the query has filled the box a copy copies nothing, so it is clicked until the URL
# arrives.
printf '' | xclip -selection clipboard
url=""
copied_url() {
  click_at "$win" 662 83
  url=$(xclip -o -selection clipboard 2>/dev/null || true)
  case "$url" in http://*) return 0 ;; esac
  return 1
}
read_until "$win" copied_url || true
case "$url" in http://127.0.0.1:*) echo "e2e-window: clipboard holds $url" ;; *) fail "clipboard holds '$url'" ;; esac

# The filled window; moving the pointer off it first keeps hover looks out of the picture.
pointer_to root 1000 700
settled_shot "$win" "$out/window.png" || fail "no settled screenshot of the window"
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

# Close the notice, then the context menu of the bare surface (right of Read, above
# Frame1) opens the settings dialog with its first entry.
notice=$(find_window 5 '^提示$') || fail "the notice went away by itself"
xdotool windowfocus --sync "$notice" key Return
gone 10 '^提示$' || fail "the notice did not close"
# The menu is a window of its own with no name a search finds: the program's visible
# window other than the main one. Its first entry is clicked (keys could come before the
# menu has taken the keyboard).
popup_of() {  # seconds main-window
  local deadline=$((SECONDS + $1)) id
  while [ $SECONDS -lt $deadline ]; do
    id=$(xdotool search --onlyvisible --class '^vessa$' 2>/dev/null | grep -vx "$2" | head -n 1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.2
  done
  return 1
}
click_at "$win" 700 16 1 3
menu=$(popup_of 20 "$win") || fail "no context menu after the right-click"
eval "$(xdotool getwindowgeometry --shell "$menu")"
click_at "$menu" $((WIDTH / 2)) 12
dialog=$(find_window 20 '^Vessa (设置|settings)$') || fail "the context menu did not open the settings dialog"
echo "e2e-window: settings dialog $dialog"
settled_shot "$dialog" "$out/settings-dialog.png" || fail "no settled screenshot of the dialog"
xdotool windowfocus --sync "$dialog" key Escape
gone 10 '^Vessa (设置|settings)$' || fail "Escape did not close the settings dialog"

# The keyboard alone: with the focus in the input box (txtCode at 256,8 273x23),
# Shift+F10 opens the same menu, Escape closes it, and Ctrl+, opens the settings dialog.
click_at "$win" 392 19
focused 20 "$win" || fail "the window did not get the focus back"
xdotool key shift+F10
menu=$(popup_of 20 "$win") || fail "no context menu after Shift+F10 in the input box"
echo "e2e-window: Shift+F10 opened the menu $menu"
xdotool key Escape
deadline=$((SECONDS + 10))
while popup_of 1 "$win" >/dev/null && [ $SECONDS -lt $deadline ]; do :; done
popup_of 1 "$win" >/dev/null && fail "Escape did not close the menu"
focused 20 "$win" || fail "the window lost the focus to the closed menu"
xdotool key ctrl+comma
dialog=$(find_window 20 '^Vessa (设置|settings)$') || fail "Ctrl+, did not open the settings dialog"
echo "e2e-window: Ctrl+, opened the settings dialog $dialog"
xdotool windowfocus --sync "$dialog" key Escape
gone 10 '^Vessa (设置|settings)$' || fail "Escape did not close the settings dialog opened by Ctrl+,"

# vessa --configure: the dialog alone; a new host typed into the first field and Return
# (Save) write the file with mode 600 and end the program with status 0.
configured=$out/configured/settings.json
rm -rf "$out/configured"
"$vessa" --configure --settings "$configured" >"$out/configure.log" 2>&1 &
cpid=$!
alone=$(find_window 60 '^Vessa (设置|settings)$') || fail "vessa --configure showed no dialog"
focused 20 "$alone" || fail "the settings dialog of vessa --configure did not get the focus"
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
# The window may be mapped before it takes its scaled size.
deadline=$((SECONDS + 20))
while eval "$(xdotool getwindowgeometry --shell "$win2")" && [ "$WIDTH" -lt 1540 ] && [ $SECONDS -lt $deadline ]; do
  sleep 0.1
done
[ "$WIDTH" -ge 1540 ] || fail "the window at 2x is $WIDTH pixels wide"
settled_shot "$win2" "$out/window-2x.png" || fail "no settled screenshot at 2x"
echo "e2e-window: screenshot $out/window-2x.png"
kill $pid2 2>/dev/null || true
wait $pid2 2>/dev/null || true

# An odd file name (no-break space, line separator, CR LF, a lone CR) travels unchanged
# from the reply to the clipboard; vessa-cli reports the same name for the same reply.
for tool in "$cli" "$replyserver"; do [ -x "$tool" ] || fail "$tool is not built"; done
printf '{"State":true,"FileName":"A\\u00a0B\\u2028C\\r\\nD\\rE","Sha1":"1F0A7C3E9B2D4F6A8C0E1B3D5F7A9C2E4B6D8F0A","DownloadUrl":[{"Url":"http://t.example.com/1"},{"Url":"http://n.example.com/2"},{"Url":"http://b.example.com/3"}]}' >"$out/odd-reply.json"
# A port file of an earlier run in this folder would be read before the server truncates it.
rm -f "$out/reply-server.in" "$out/reply-server.port"
mkfifo "$out/reply-server.in"
"$replyserver" "$out/odd-reply.json" <"$out/reply-server.in" >"$out/reply-server.port" &
server=$!
exec 3>"$out/reply-server.in"  # the server runs until this closes
trap 'exec 3>&-; kill $pid $pid2 $server 2>/dev/null || true; wait 2>/dev/null || true' EXIT
deadline=$((SECONDS + 30))
until [ -s "$out/reply-server.port" ] || [ $SECONDS -ge $deadline ]; do sleep 0.1; done
port=$(cat "$out/reply-server.port")
[ -n "$port" ] || fail "the reply server did not start"
printf '{ "caption": "Vessa exact", "apiHost": "127.0.0.1:%s" }\n' "$port" >"$out/exact.json"
"$cli" resolve --json --settings "$out/exact.json" abcde12345 >"$out/exact-cli.json" || fail "vessa-cli resolve failed"
grep -qF '"fileName":"A\u00A0B\u2028C\r\nD\rE"' "$out/exact-cli.json" || fail "vessa-cli reports $(cat "$out/exact-cli.json")"
"$vessa" --settings "$out/exact.json" >"$out/exact.log" 2>&1 &
pid=$!
win=$(find_window 60 '^Vessa exact$') || fail "the second window did not appear"
printf '' | xclip -selection clipboard
# The double-click on the file-name box copies and gives the notice only once it is filled.
note=""
noticed() {
  click_at "$win" 196 59 2
  note=$(find_window 2 '^提示$' || true)
  [ -n "$note" ]
}
read_until "$win" noticed || true
[ -n "$note" ] || fail "no notice after the double-click on the odd file name"
got=$(xclip -o -selection clipboard | od -An -tx1 | tr -d ' \n')
want=$(printf 'A\xc2\xa0B\xe2\x80\xa8C\r\nD\rE' | od -An -tx1 | tr -d ' \n')
[ "$got" = "$want" ] || fail "the clipboard holds $got, not $want"
echo "e2e-window: the odd file name reached the clipboard unchanged"
kill $pid 2>/dev/null || true
wait $pid 2>/dev/null || true

# A chat message with one link glued to Chinese punctuation, pasted by a double-click on
# the input box: Read asks the stand-in about that link's pick code, once, and nothing else.
[ -x "$standin" ] || fail "$standin is not built"
rm -f "$out/standin.log"
"$standin" >"$out/standin.log" 2>&1 &
spid=$!
trap 'exec 3>&-; kill $pid $pid2 $server $spid 2>/dev/null || true; wait 2>/dev/null || true' EXIT
deadline=$((SECONDS + 30))
until grep -q 'listening on' "$out/standin.log" 2>/dev/null || [ $SECONDS -ge $deadline ]; do sleep 0.1; done
sport=$(sed -n 's|.*listening on http://127.0.0.1:\([0-9]*\).*|\1|p' "$out/standin.log")
[ -n "$sport" ] || fail "the stand-in did not start: $(cat "$out/standin.log")"
queries() {  # the pick codes the stand-in was asked about, one a line
  local reply
  exec 4<>"/dev/tcp/127.0.0.1/$sport"
  printf 'GET /queries HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n' >&4
  reply=$(cat <&4)
  exec 4<&-
  printf '%s\n' "$reply" | tr -d '\r' | sed '1,/^$/d'
}
printf '{ "caption": "Vessa chat", "apiHost": "127.0.0.1:%s" }\n' "$sport" >"$out/chat.json"
"$vessa" --settings "$out/chat.json" >"$out/chat.log" 2>&1 &
pid=$!
win=$(find_window 60 '^Vessa chat$') || fail "the window on the stand-in did not appear"
printf '快来下载「http://share1.example.com/file/vessademo1」，谢谢！' | xclip -selection clipboard
# Double-click txtCode (256,8 273x23) to paste, then Read once: no query runs before it,
# so the click is not dropped, and a second click would be a second query.
click_at "$win" 392 19 2
click_at "$win" 586 18
note=""
deadline=$((SECONDS + 60))
until noticed || [ $SECONDS -ge $deadline ]; do sleep 0.5; done
[ -n "$note" ] || fail "the pasted chat message gave no result"
xdotool windowfocus --sync "$note" key Return
asked=$(queries)
[ "$asked" = vessademo1 ] || fail "the stand-in was asked about: $(printf '%s' "$asked" | tr '\n' ' ')"
echo "e2e-window: a pasted chat message asked once, about vessademo1"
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
