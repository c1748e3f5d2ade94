#!/usr/bin/env bash
# Whole-process figures for vessa-cli export beside sqlite3 -json: time with hyperfine
# and peak memory with /usr/bin/time -v, on 1,000,000 rows, on text that is all
# escapes, and on one 300 MB blob.
# Usage: bench/adapters/data/compare.sh [VESSA_CLI]   (default: build-bench/cli/vessa-cli)
set -euo pipefail

cli=${1:-build-bench/cli/vessa-cli}
rows=${ROWS:-1000000}
[ -x "$cli" ] || { echo "compare.sh: no vessa-cli at $cli" >&2; exit 2; }
for tool in sqlite3 hyperfine /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "compare.sh: $tool is missing (tools/setup.sh)" >&2; exit 2; }
done

dir=$(mktemp -d "${TMPDIR:-/tmp}/vessa-export-compare-XXXXXX")
trap 'rm -rf "$dir"' EXIT

sqlite3 "$dir/rows.db" <<SQL
CREATE TABLE items (id INTEGER, name TEXT, price REAL, note TEXT, qty INTEGER);
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $rows)
INSERT INTO items SELECT i, 'item ' || i, i * 0.25 + 0.01,
  CASE WHEN i % 17 = 0 THEN NULL WHEN i % 10 = 0 THEN 'say "hi"' || char(10) || '{' || i || '}'
       ELSE 'plain note number ' || i END,
  i % 1000 FROM n;
SQL
sqlite3 "$dir/blob.db" "CREATE TABLE b (v BLOB); INSERT INTO b VALUES (randomblob(300000000));"
# Text that is all escapes: every character above 127 becomes six bytes.
sqlite3 "$dir/cjk.db" "CREATE TABLE t (s TEXT);
  WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300000)
  INSERT INTO t SELECT '中文字符测试数据内容' || i || '中文字符测试数据内容中文字符测试数据内容' FROM n;"

rows_query="SELECT id, name, price, note, qty FROM items"
echo "== $rows rows: time"
hyperfine --warmup 1 --runs "${RUNS:-10}" \
  -n vessa-cli "$cli export --db $dir/rows.db --sql '$rows_query' >/dev/null" \
  -n "sqlite3 -json" "sqlite3 -json $dir/rows.db '$rows_query' >/dev/null"

echo "== 300,000 rows of Chinese text: time"
hyperfine --warmup 1 --runs "${RUNS:-10}" \
  -n vessa-cli "$cli export --db $dir/cjk.db --sql 'SELECT s FROM t' >/dev/null" \
  -n "sqlite3 -json" "sqlite3 -json $dir/cjk.db 'SELECT s FROM t' >/dev/null"

peak() {  # peak resident memory in MiB of one run of the command
  /usr/bin/time -v "$@" 2>&1 >/dev/null | awk '/Maximum resident set size/ { printf "%.1f MiB\n", $6 / 1024 }'
}
echo "== $rows rows: peak memory"
echo "vessa-cli      $(peak "$cli" export --db "$dir/rows.db" --sql "$rows_query")"
echo "sqlite3 -json  $(peak sqlite3 -json "$dir/rows.db" "$rows_query")"
echo "== one 300 MB blob: peak memory"
echo "vessa-cli      $(peak "$cli" export --db "$dir/blob.db" --sql "SELECT v FROM b")"
echo "sqlite3 -json  $(peak sqlite3 -json "$dir/blob.db" "SELECT v FROM b")"
