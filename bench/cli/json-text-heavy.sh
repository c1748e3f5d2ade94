#!/usr/bin/env bash
# Whole-process "vessa-cli json --compact FILE" against the RapidJSON peer on the
# text-heavy file, in alternating rounds pinned to one core: the medians of wall time,
# CPU time and peak resident memory of each, and their ratios.
# usage: bench/cli/json-text-heavy.sh BUILD_DIR [ROUNDS] [CORE] [FILE]
#   BUILD_DIR is a Release tree configured with -DVESSA_BUILD_BENCH=ON.
set -euo pipefail
build=${1:?usage: bench/cli/json-text-heavy.sh BUILD_DIR [ROUNDS] [CORE] [FILE]}
rounds=${2:-9}
core=${3:-2}
file=${4:-$build/bench/json/text_heavy.json}
ninja -C "$build" vessa-cli vessa_peer_rapidjson vessa_json_text_heavy_file >/dev/null
python3 - "$rounds" "$core" "$file" "$build/cli/vessa-cli json --compact" "$build/bench/cli/vessa_peer_rapidjson" <<'PY'
import os, statistics, subprocess, sys, time
rounds, core, file = int(sys.argv[1]), sys.argv[2], sys.argv[3]
programs = {'vessa-cli': sys.argv[4].split() + [file], 'peer': [sys.argv[5], file]}
runs = {name: [] for name in programs}
def run(argv):
    start = time.perf_counter()
    child = subprocess.Popen(['taskset', '-c', core] + argv, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    if status:
        sys.exit(f'{argv[0]} failed')
    return time.perf_counter() - start, usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024
for name, argv in programs.items():
    run(argv)  # warm the page cache
for _ in range(rounds):
    for name, argv in programs.items():
        runs[name].append(run(argv))
med = {n: [statistics.median(r[i] for r in runs[n]) for i in range(3)] for n in runs}
print(f'{os.path.basename(file)}: {os.path.getsize(file)} bytes, {rounds} rounds on core {core}')
for n, (wall, cpu, rss) in med.items():
    print(f'  {n:10} wall {wall*1e3:7.1f} ms  cpu {cpu*1e3:7.1f} ms  peak RSS {rss:6.1f} MiB')
o, p = med['vessa-cli'], med['peer']
print(f'  ratio      wall {o[0]/p[0]:.2f}  cpu {o[1]/p[1]:.2f}  peak RSS {o[2]/p[2]:.2f}')
PY
