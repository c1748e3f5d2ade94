#!/usr/bin/env bash
# End-to-end run of the batch window: `vessa --demo` under Xvfb; three links go on the
# clipboard, xdotool pastes them into the input box with Ctrl+V, the batch window opens
# and its rows fill; its Copy column (Ctrl+Shift+C, the telecom URLs) is read back with
# xclip, and a screenshot of the batch window is saved. Then Send to aria2 (Alt+D), with
# no download manager set, downloads the three files through the managed aria2 into a
# folder of the run, each checked with sha1sum against the SHA1 of its row (Copy rows,
# Alt+Y); Ctrl+W closes it, Ctrl+Q in the main window ends vessa at once, and its aria2
# after it.
#   tests/app/e2e-batch.sh PATH/TO/vessa [OUTPUT_DIR]
set -euo pipefail

vessa=${1:?usage: e2e-batch.sh PATH/TO/vessa [OUTPUT_DIR]}
out=${2:-$PWD/e2e-batch}
mkdir -p "$out"

E2E_NAME=e2e-batch
. "$(dirname "$0")/e2e-lib.sh"
e2e_under_xvfb 1280x800 "$vessa" "$out"
e2e_private_state
downloads=$out/downloads
rm -rf "$downloads"
E2E_SETTINGS="\"downloadFolder\": \"$downloads\""

start_demo_window
echo "e2e-batch: main window $win"

# Three links, one per line, on the clipboard; Ctrl+V in txtCode (256,8 273x23).
printf 'http://share1.example.com/file/vessademo1\nhttp://share2.example.com/file/vessademo2\nhttp://share1.example.com/file/vessademo3\n' |
  xclip -selection clipboard
click_at "$win" 392 19
xdotool key ctrl+v
batch=$(find_window 30 '(batch|批量)$') || fail "no batch window after pasting three links"
echo "e2e-batch: batch window $batch"

# Until every row has its result, a copy of the column gives fewer lines; copy again until
# the three telecom URLs arrive. The click lands on the status line, not on a row, so no
# row is selected and the copy takes them all.
eval "$(xdotool getwindowgeometry --shell "$batch")"
urls=""
deadline=$((SECONDS + 60))
while [ $SECONDS -lt $deadline ]; do
  click_at "$batch" $((WIDTH / 2)) $((HEIGHT - 8))
  xdotool key ctrl+shift+c
  urls=$(xclip -o -selection clipboard 2>/dev/null || true)
  [ "$(grep -c '^http://127\.0\.0\.1:[0-9]*/files/telecom/' <<<"$urls")" = 3 ] && break
  sleep 0.3
done
[ "$(grep -c '^http://127\.0\.0\.1:[0-9]*/files/telecom/' <<<"$urls")" = 3 ] ||
  fail "the copied column holds '$urls'"
grep -q '/telecom/vessademo1/' <<<"$urls" && grep -q '/telecom/vessademo2/' <<<"$urls" &&
  grep -q '/telecom/vessademo3/' <<<"$urls" ||
  fail "the copied URLs are not those of the three links: '$urls'"
echo "e2e-batch: copied column:"
sed 's/^/  /' <<<"$urls"

pointer_to root 1270 790
settled_shot "$batch" "$out/batch.png" || fail "no settled screenshot of the batch window"
echo "e2e-batch: screenshot $out/batch.png"

# The rows' file names and SHA1s (columns 3 and 4 of Copy rows), then the hand-off.
sha1s() { cut -f4 <<<"$rows" | grep -ci '^[0-9a-f]\{40\}$' || true; }
deadline=$((SECONDS + 30))
while [ $SECONDS -lt $deadline ]; do
  click_at "$batch" $((WIDTH / 2)) $((HEIGHT - 8))
  xdotool key alt+y
  rows=$(xclip -o -selection clipboard 2>/dev/null || true)
  [ "$(sha1s)" = 3 ] && break
  sleep 0.3
done
[ "$(sha1s)" = 3 ] || fail "Copy rows gave '$rows'"
xdotool key alt+d
deadline=$((SECONDS + 90))
left=3
while [ $SECONDS -lt $deadline ]; do
  left=0
  while IFS=$'\t' read -r _ _ name sha1 _; do
    [ "$(sha1sum "$downloads/$name" 2>/dev/null | cut -c1-40)" = "${sha1,,}" ] || left=$((left + 1))
  done <<<"$rows"
  [ $left = 0 ] && break
  sleep 0.3
done
[ $left = 0 ] || fail "$left of the three files did not arrive with their SHA1 in $downloads: $(ls -A "$downloads" 2>&1)"
echo "e2e-batch: three files downloaded, SHA1 as the rows say:"
cut -f3,4 <<<"$rows" | sed 's/^/  /'
# The rows' states come with the window's next polls of aria2 (every 500 ms): the picture
# is taken once two settled shots, more than a poll apart, are alike.
pointer_to root 1270 790
deadline=$((SECONDS + 30))
rm -f "$out/batch-done.png.prev"
while [ $SECONDS -lt $deadline ]; do
  settled_shot "$batch" "$out/batch-done.png" || fail "no settled screenshot of the downloaded rows"
  cmp -s "$out/batch-done.png" "$out/batch-done.png.prev" && break
  cp "$out/batch-done.png" "$out/batch-done.png.prev"
  sleep 0.6
done
rm -f "$out/batch-done.png.prev"
echo "e2e-batch: screenshot $out/batch-done.png"

# The managed aria2 is a child of vessa; a quit ends vessa without waiting for it, and
# aria2 ends too.
aria2=$(ps -o pid=,comm= --ppid "$pid" | awk '$2 == "aria2c" { print $1 }')
[ -n "$aria2" ] || fail "no managed aria2c runs under vessa"
click_at "$batch" $((WIDTH / 2)) $((HEIGHT - 8))
xdotool key ctrl+w
gone 10 '(batch|批量)$' || fail "Ctrl+W did not close the batch window"
focused 10 "$win" || fail "the main window did not take the focus"
quit_at=$(date +%s%N)
xdotool key ctrl+q
deadline=$((SECONDS + 20))
while kill -0 "$pid" 2>/dev/null && [ $SECONDS -lt $deadline ]; do sleep 0.05; done
kill -0 "$pid" 2>/dev/null && fail "vessa did not end after Ctrl+Q"
wait "$pid" 2>/dev/null || true
took=$((($(date +%s%N) - quit_at) / 1000000))
[ $took -le 3000 ] || fail "vessa took $took ms to end after Ctrl+Q"
deadline=$((SECONDS + 20))
while kill -0 "$aria2" 2>/dev/null && [ $SECONDS -lt $deadline ]; do sleep 0.05; done
kill -0 "$aria2" 2>/dev/null && { kill "$aria2"; fail "aria2c ($aria2) outlived vessa"; }
echo "e2e-batch: vessa ended $took ms after Ctrl+Q, and its aria2c $aria2 with it"
echo "e2e-batch: 1 passed, 0 failed"
