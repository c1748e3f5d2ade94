#!/usr/bin/env bash
# Whole processes: curl --parallel over 1,000 API URLs against a vessa-standin process,
# 8 and 50 connections at once. Usage: standin-curl-parallel.sh BUILD_DIR [PORT]
set -euo pipefail
build=${1:?usage: $0 BUILD_DIR [PORT]}
port=${2:-18430}
work=$(mktemp -d)
"$build/tools/vessa-standin" --port "$port" >/dev/null &
pid=$!
trap 'kill $pid 2>/dev/null; wait $pid 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 100); do curl -s -o /dev/null "http://127.0.0.1:$port/" && break; sleep 0.05; done
url="http://127.0.0.1:$port/?ct=upload_api&ac=get_pick_code_info&pickcode=vessademo1&checksum=0000000&version=1164"
for _ in $(seq 1000); do printf 'url = "%s"\noutput = "/dev/null"\n' "$url"; done >"$work/urls.cfg"
hyperfine -N -w 2 -r 10 \
  "curl -s --parallel --parallel-max 8 -K $work/urls.cfg" \
  "curl -s --parallel --parallel-max 50 -K $work/urls.cfg"
