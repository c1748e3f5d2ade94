#!/usr/bin/env bash
# Starts (start) or stops (stop) one stand-in service per fault for the Windows query
# tests: a Linux program on loopback that the programs under Wine reach. start writes
# "NAME HOST:PORT" lines to DIR/addresses once every service listens.
#   standin-fixture.sh start DIR STANDIN-PROGRAM
#   standin-fixture.sh stop DIR
set -euo pipefail
action=$1 dir=$2

stop() {
  [ -f "$dir/pids" ] || return 0
  while read -r pid; do kill "$pid" 2>/dev/null || true; done <"$dir/pids"
  rm -f "$dir/pids"
}

stop
[ "$action" = stop ] && exit 0

program=$3
# name and the stand-in's options; the tests ask for these names.
services=(
  "none"
  "401 --fault 401"
  "401-always --fault 401-always"
  "407 --fault 407"
  "401-bound --fault 401-always"
  "407-bound --fault 407-always"
  "size-2049 --fault size --size 2049"
  "size-10000 --fault size --size 10000"
  "size-10001 --fault size --size 10001"
  "code-page --fault code-page --code-page GBK"
  "cut-off --fault cut-off"
  "html --fault html"
  "404 --fault 404"
  "500 --fault 500"
  "slow --fault slow --delay 20"
  "silent --fault silent"
  "close-mid-body --fault close-mid-body"
  "drip --fault drip --delay 100"
  "endless --fault endless"
)
mkdir -p "$dir"
rm -f "$dir/addresses" "$dir"/*.log
for line in "${services[@]}"; do
  read -r name options <<<"$line"
  # Its own session and no pipe of ctest's, so the setup test ends while it serves.
  # shellcheck disable=SC2086
  setsid "$program" $options </dev/null >"$dir/$name.log" 2>&1 &
  echo $! >>"$dir/pids"
done

deadline=$((SECONDS + 30))
addresses=()
for line in "${services[@]}"; do
  read -r name _ <<<"$line"
  until address=$(sed -n 's|^vessa-standin: listening on http://||p' "$dir/$name.log") && [ -n "$address" ]; do
    if [ $SECONDS -ge $deadline ]; then
      echo "standin-fixture: the $name service did not start:" >&2
      cat "$dir/$name.log" >&2
      stop
      exit 1
    fi
    sleep 0.05
  done
  addresses+=("$name $address")
done
printf '%s\n' "${addresses[@]}" >"$dir/addresses"
