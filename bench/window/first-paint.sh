#!/usr/bin/env bash
# Time to first paint and resident memory of vessa beside plain-window (the same widgets
# in plain Qt), on one core, in alternating rounds; prints the medians and their ratios.
# Usage: bench/window/first-paint.sh [BUILD] [offscreen|xvfb]   (default: build offscreen)
# ROUNDS (default 11) sets the rounds, CORE (default 2) the core both are pinned to;
# VESSA and PLAIN name other programs to compare.
set -euo pipefail

build=${1:-build}
platform=${2:-offscreen}
rounds=${ROUNDS:-11}
core=${CORE:-2}
vessa=${VESSA:-$build/app/vessa}
plain=${PLAIN:-$build/bench/window/plain-window}
for p in "$vessa" "$plain"; do [ -x "$p" ] || { echo "first-paint.sh: no $p" >&2; exit 2; }; done

dir=$(mktemp -d "${TMPDIR:-/tmp}/vessa-first-paint-XXXXXX")
xvfb=
cleanup() { [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null; rm -rf "$dir"; }
trap cleanup EXIT
printf '{ "apiHost": "127.0.0.1:9" }\n' >"$dir/settings.json"
export XDG_RUNTIME_DIR=$dir

if [ "$platform" = xvfb ]; then
  exec {fd}<> <(:)
  Xvfb -displayfd "$fd" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  read -r -t 10 display <&"$fd" || { echo "first-paint.sh: Xvfb did not start" >&2; exit 2; }
  export DISPLAY=":$display" QT_QPA_PLATFORM=xcb
else
  export QT_QPA_PLATFORM=offscreen
fi

# One run: milliseconds from exec to the first paint, and the resident kB at that paint.
run() {
  local start out
  start=$(date +%s%N)
  out=$(taskset -c "$core" "$@")
  awk -v start="$start" '/^first-paint-realtime-ns/ { ms = ($2 - start) / 1e6 }
    /^resident-kb/ { kb = $2 } END { printf "%.2f %d\n", ms, kb }' <<<"$out"
}

for ((i = 0; i < rounds + 1; i++)); do
  v=$(run "$vessa" --settings "$dir/settings.json" --first-paint-report)
  p=$(run "$plain")
  [ "$i" -eq 0 ] && continue  # the first round warms the caches
  echo "$v $p"
done | python3 -c '
import statistics, sys
rows = [list(map(float, line.split())) for line in sys.stdin]
vt, vm, pt, pm = (statistics.median(c) for c in zip(*rows))
print(f"rounds {len(rows)}  (medians)")
print(f"vessa         {vt:8.2f} ms  {vm / 1024:7.1f} MiB")
print(f"plain-window  {pt:8.2f} ms  {pm / 1024:7.1f} MiB")
print(f"ratio         {vt / pt:8.2f}x    {vm / pm:7.2f}x")
'
