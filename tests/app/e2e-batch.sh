#!/usr/bin/env bash
# End-to-end run of the batch window: `vessa --demo` under Xvfb; three links go on the
# clipboard, xdotool pastes them into the input box with Ctrl+V, the batch window opens
# and its rows fill; its Copy column (Ctrl+Shift+C, the telecom URLs) is read back with
# xclip, and a screenshot of the batch window is saved.
#   tests/app/e2e-batch.sh PATH/TO/vessa [OUTPUT_DIR]
set -euo pipefail

vessa=${1:?usage: e2e-batch.sh PATH/TO/vessa [OUTPUT_DIR]}
out=${2:-$PWD/e2e-batch}
mkdir -p "$out"

E2E_NAME=e2e-batch
. "$(dirname "$0")/e2e-lib.sh"
e2e_under_xvfb 1280x800 "$vessa" "$out"
e2e_private_state

start_demo_window
echo "e2e-batch: main window $win"

# Three links, one per line, on the clipboard; Ctrl+V in txtCode (256,8 273x23).
printf 'http://share1.example.com/file/vessademo1\nhttp://share2.example.com/file/vessademo2\nhttp://share1.example.com/file/vessademo2\n' |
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
grep -q '/telecom/vessademo1/' <<<"$urls" && [ "$(grep -c '/telecom/vessademo2/' <<<"$urls")" = 2 ] ||
  fail "the copied URLs are not those of the three links: '$urls'"
echo "e2e-batch: copied column:"
sed 's/^/  /' <<<"$urls"

pointer_to root 1270 790
settled_shot "$batch" "$out/batch.png" || fail "no settled screenshot of the batch window"
echo "e2e-batch: screenshot $out/batch.png"
echo "e2e-batch: 1 passed, 0 failed"
