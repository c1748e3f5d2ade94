#!/usr/bin/env bash
# The whole process of `vessa --batch FILE` beside `vessa-cli resolve --jobs 8` on the
# same 1,000 links, both asking the stand-in service, pinned to one core, in alternating
# rounds (bench/alternate.py); prints the medians and their ratio.
# Usage: bench/window/batch.sh [BUILD] [LINKS]   (default: build 1000)
# ROUNDS (default 11) sets the rounds, CORE (default 2) the core both are pinned to (or a
# list, as taskset -c takes it: CORE=2,3); the stand-in runs on the next core. VESSA=PATH measures another vessa; BEFORE="PATH..."
# adds more to the same rounds (a step's before and after). Where the build has
# bench/window/plain-batch (VESSA_BUILD_BENCH=ON), it runs in the same rounds: a plain Qt
# window of the batch window's kind with 1,000 finished rows, no resolving, ended at its
# first paint (PLAIN=PATH for another).
set -euo pipefail

build=${1:-build}
links=${2:-1000}
rounds=${ROUNDS:-11}
core=${CORE:-2}
vessa=${VESSA:-$build/app/vessa}
cli=$build/cli/vessa-cli
plain=${PLAIN:-$build/bench/window/plain-batch}
read -ra before <<<"${BEFORE:-}"
for p in "$vessa" "$cli" "$build/tools/vessa-standin" "${before[@]}"; do [ -x "$p" ] || { echo "batch.sh: no $p" >&2; exit 2; }; done

dir=$(mktemp -d "${TMPDIR:-/tmp}/vessa-batch-bench-XXXXXX")
standin=
trap '[ -z "$standin" ] || kill "$standin"; rm -rf "$dir"' EXIT
export XDG_RUNTIME_DIR=$dir QT_QPA_PLATFORM=offscreen

taskset -c "$(( (${core##*,} + 1) % $(nproc) ))" "$build/tools/vessa-standin" >"$dir/standin.txt" &
standin=$!
for _ in $(seq 100); do grep -q listening "$dir/standin.txt" 2>/dev/null && break; sleep 0.05; done
host=$(sed -n 's|^vessa-standin: listening on http://||p' "$dir/standin.txt")
[ -n "$host" ] || { echo "batch.sh: the stand-in did not start" >&2; exit 2; }
printf '{ "apiHost": "%s" }\n' "$host" >"$dir/settings.json"
for i in $(seq "$links"); do echo "vessademo$((i % 2 + 1))"; done >"$dir/links"

# resolve reads the links from standard input; vessa --batch from the file.
args="--settings $dir/settings.json --batch $dir/links --batch-report"
others=()
for b in "${before[@]}"; do others+=("vessa $((${#others[@]} + 1)) before=$b $args"); done
[ -x "$plain" ] && others+=("plain-batch alone=$plain $links")
"$(dirname "$0")/../alternate.py" --rounds "$rounds" --core "$core" --stdin "$dir/links" \
  "${others[@]}" \
  "vessa --batch=$vessa $args" \
  "vessa-cli resolve -j8=$cli resolve --settings $dir/settings.json --jobs 8"
