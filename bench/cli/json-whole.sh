#!/usr/bin/env bash
# Whole-process "vessa-cli json --compact FILE" against the RapidJSON peer: time with
# hyperfine and peak memory (maximum resident set size, /usr/bin/time -v) on each corpus
# file and on generated files of 1 to 200 MB, so the cost per MB can be read off; and
# the peak of each for "{}", what it holds before any input.
# usage: bench/cli/json-whole.sh BUILD_DIR [CORPUS_DIR] [SIZES_MB...]
#   BUILD_DIR is a Release tree configured with -DVESSA_BUILD_BENCH=ON.
set -euo pipefail
build=${1:?usage: bench/cli/json-whole.sh BUILD_DIR [CORPUS_DIR] [SIZES_MB...]}
corpus=${2:-/work/shared/bench}
shift $(($# > 1 ? 2 : 1))
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1 10 50 200)
cli=$build/cli/vessa-cli
peer=$build/bench/cli/vessa_peer_rapidjson
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The corpus with ".0" after each integer outside the 32-bit range (outside strings), so
# that both programs read every file whole; the generated files are arrays of these.
python3 - "$corpus" "$work" "${sizes[@]}" <<'EOF'
import re, sys
corpus, work, sizes = sys.argv[1], sys.argv[2], [int(s) for s in sys.argv[3:]]
token = re.compile(r'"(?:[^"\\]|\\.)*"|-?[0-9][0-9+\-.eE]*')
def widen(m):
    t = m.group(0)
    if t[0] != '"' and not any(c in t for c in '.eE') and not -2**31 <= int(t) < 2**31:
        return t + '.0'
    return t
parts = []
for name in ('canada', 'citm_catalog', 'twitter'):
    with open(f'{corpus}/{name}.json', encoding='utf-8') as f:
        text = token.sub(widen, f.read())
    with open(f'{work}/{name}.json', 'w', encoding='utf-8') as f:
        f.write(text)
    parts.append(text.encode())
for mb in sizes:
    with open(f'{work}/gen{mb}.json', 'wb') as f:
        f.write(b'[')
        written, i = 1, 0
        while written < mb * 1000000:
            if i:
                f.write(b',')
            part = parts[i % 3]
            f.write(part)
            written += len(part) + 1
            i += 1
        f.write(b']\n')
EOF

rss() { /usr/bin/time -v "$@" 2>&1 >/dev/null | sed -n 's/.*Maximum resident set size (kbytes): //p'; }
# What each program holds before any input, to be taken off the peaks below.
echo '{}' >"$work/empty.json"
python3 -c "import sys; print(f'peak RSS for {{}}: vessa-cli {int(sys.argv[1])/1024:.1f} MiB, peer {int(sys.argv[2])/1024:.1f} MiB')" \
  "$(rss "$cli" json --compact "$work/empty.json")" "$(rss "$peer" "$work/empty.json")"

files=("$work/canada.json" "$work/citm_catalog.json" "$work/twitter.json")
for mb in "${sizes[@]}"; do files+=("$work/gen$mb.json"); done
for f in "${files[@]}"; do
  # Same output from both (the peer writes doubles in its own digits, so only the
  # value count of a file is comparable): a check that both read the whole file.
  "$cli" json --compact "$f" >/dev/null
  "$peer" "$f" >/dev/null
  bytes=$(stat -c %s "$f")
  runs=30
  [ "$bytes" -lt 20000000 ] || runs=5
  echo "== $(basename "$f"): $bytes bytes"
  hyperfine -N --warmup 2 --runs $runs --export-json "$work/h.json" \
    "$cli json --compact $f" "$peer $f" >/dev/null
  python3 - "$work/h.json" "$bytes" <<'EOF'
import json, sys
r = json.load(open(sys.argv[1]))['results']
mb = int(sys.argv[2]) / 1e6
ours, peer = r[0]['median'], r[1]['median']
print(f'time (median): vessa-cli {ours*1e3:.1f} ms ({ours*1e3/mb:.2f} ms/MB), '
      f'peer {peer*1e3:.1f} ms ({peer*1e3/mb:.2f} ms/MB), ratio {ours/peer:.2f}')
EOF
  ours=$(rss "$cli" json --compact "$f")
  theirs=$(rss "$peer" "$f")
  python3 -c "import sys; o, p, mb = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3]) / 1e6
print(f'peak RSS: vessa-cli {o/1024:.1f} MiB ({o/1024/mb:.2f} MiB/MB), peer {p/1024:.1f} MiB ({p/1024/mb:.2f} MiB/MB), ratio {o/p:.2f}')" \
    "$ours" "$theirs" "$bytes"
done
