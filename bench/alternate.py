#!/usr/bin/env python3
"""Runs whole commands in alternating rounds pinned to one core (or a few) and prints the medians of
wall time and peak resident memory, and each command's ratio to the last one (the peer).

usage: bench/alternate.py [--rounds N] [--core C[,C...]] [--stdin FILE] NAME=COMMAND ... PEER=COMMAND
A COMMAND is split as a shell would (shlex) and run without a shell, its output dropped;
the first round warms the caches and is not counted. Memory is the maximum resident set
size that /usr/bin/time reports."""
import argparse
import os
import shlex
import statistics
import subprocess
import time


def run(argv, core, stdin):
    """Wall milliseconds of one run, and the peak MiB of another under /usr/bin/time (whose
    small fork, unlike this script's, does not count in the child's peak)."""
    pinned = ["taskset", "-c", str(core)] + argv
    with open(stdin or os.devnull, "rb") as source:
        start = time.perf_counter()
        status = subprocess.run(pinned, stdin=source, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL).returncode
        elapsed = time.perf_counter() - start
    with open(stdin or os.devnull, "rb") as source:
        peak = subprocess.run(["/usr/bin/time", "-f", "%M"] + pinned, stdin=source,
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if status != 0 or peak.returncode != 0:
        raise SystemExit(f"alternate.py: {shlex.join(argv)} failed")
    return elapsed * 1000, int(peak.stderr.split()[-1]) / 1024


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=11)
    parser.add_argument("--core", default="2", help="a core, or a list for taskset -c")
    parser.add_argument("--stdin")
    parser.add_argument("commands", nargs="+")
    args = parser.parse_args()
    named = [c.split("=", 1) for c in args.commands]
    results = {name: [] for name, _ in named}
    for round_ in range(args.rounds + 1):
        for name, command in named:
            figures = run(shlex.split(command), args.core, args.stdin)
            if round_:
                results[name].append(figures)
    medians = {n: [statistics.median(col) for col in zip(*r)] for n, r in results.items()}
    peer = named[-1][0]
    print(f"{args.rounds} rounds on core {args.core}, medians")
    for name, (ms, mib) in medians.items():
        line = f"{name:24} {ms:9.2f} ms {mib:8.1f} MiB"
        if name != peer:
            line += f"   {ms / medians[peer][0]:5.2f}x time {mib / medians[peer][1]:5.2f}x memory"
        print(line)


main()
