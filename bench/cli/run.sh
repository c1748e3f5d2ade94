#!/usr/bin/env bash
# Whole-process figures for vessa-cli with hyperfine: json start-up against the
# RapidJSON peer, resolve of many links from standard input against curl over the same
# request URLs, and the time to the first result line.
# usage: bench/cli/run.sh BUILD_DIR [LINKS]   (BUILD_DIR configured with -DVESSA_BUILD_BENCH=ON)
set -euo pipefail
build=${1:?usage: bench/cli/run.sh BUILD_DIR [LINKS]}
links=${2:-10000}
cli=$build/cli/vessa-cli
work=$(mktemp -d)
standin=
trap '[ -z "$standin" ] || kill "$standin"; rm -rf "$work"' EXIT

echo '{}' >"$work/empty.json"
hyperfine -N --warmup 20 --min-runs 300 \
  "$cli json --compact $work/empty.json" "$build/bench/cli/vessa_peer_rapidjson $work/empty.json"

# The stand-in on a free port; no settings file, so the default checksum is sent.
export XDG_CONFIG_HOME=$work
"$build/tools/vessa-standin" >"$work/standin.txt" &
standin=$!
for _ in $(seq 100); do grep -q listening "$work/standin.txt" 2>/dev/null && break; sleep 0.05; done
base=$(sed -n 's/^vessa-standin: listening on //p' "$work/standin.txt")
host=${base#http://}
: >"$work/links"
: >"$work/curl.cfg"
for i in $(seq "$links"); do
  code=vessademo$((i % 2 + 1))
  echo "$code" >>"$work/links"
  # The request the query sends, with the default checksum.
  echo "url = \"$base/?ct=upload_api&ac=get_pick_code_info&pickcode=$code&checksum=0000000&version=1164\"" >>"$work/curl.cfg"
  echo "output = /dev/null" >>"$work/curl.cfg"
done
hyperfine --warmup 1 --runs 5 \
  "$cli resolve --jobs 8 --api-host $host <$work/links >/dev/null" \
  "curl -s --parallel --parallel-max 8 -K $work/curl.cfg"
hyperfine --warmup 1 --runs 5 \
  "$cli resolve --api-host $host <$work/links >/dev/null" \
  "curl -s -K $work/curl.cfg"

"$build/bench/cli/vessa_cli_bench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
