#!/usr/bin/env bash
# Runs the Linux vessa-cli and the Windows one (under Wine) on the same inputs and
# compares their standard output, standard error and exit status byte for byte.
#   compare-windows.sh LINUX-CLI WINDOWS-CLI STANDIN-PROGRAM
# Both run in one scratch folder with relative file names, so that messages naming a
# file read the same; the resolve cases ask stand-in services this script starts.
set -euo pipefail
linux=$1 windows=$2 standin=$3
wine=${VESSA_WINE:-wine}
data=$(cd "$(dirname "$0")/../data" && pwd)

work=$(mktemp -d)
# The stand-ins start inside $(...), a subshell: their PIDs go to a file, not a variable.
cleanup() {
  if [ -f "$work/pids" ]; then
    while read -r pid; do kill "$pid" 2>/dev/null || true; done <"$work/pids"
  fi
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"

# A stand-in per fault, on a free port; its address once it listens.
start_standin() {
  local name=$1
  shift
  : >"$name.log"
  "$standin" "$@" </dev/null >"$name.log" 2>&1 &
  echo $! >>"$work/pids"
  local deadline=$((SECONDS + 30)) address=""
  until address=$(sed -n 's|^vessa-standin: listening on http://||p' "$name.log") && [ -n "$address" ]; do
    if [ $SECONDS -ge $deadline ]; then
      echo "compare-windows: the $name stand-in did not start" >&2
      cat "$name.log" >&2
      exit 1
    fi
    sleep 0.1
  done
  echo "$address"
}
normal=$(start_standin normal)
html=$(start_standin html --fault html)
code_page=$(start_standin code-page --fault code-page --code-page GBK)

# The inputs: settings of our own that name the code page (the default differs: the
# locale's character set on Linux, the ANSI code page on Windows), a lenient JSON file,
# scripts, a database.
printf '{"codePage": "UTF-8"}\n' >settings.json
printf '{"codePage": "GBK"}\n' >gbk.json
cp "$data/json/Lenient.json" lenient.json
printf '{"a":1}\n[2, {"b": "\xc3\xa9\\u0000"}]\n"\xf0\x9f\x98\x80"\n' >lines.json
printf '{"a": [1,\n  2,, 3]}\n' >broken.json
printf '\xef\xbb\xbf[\x27\xe4\xb8\xad\x27, {x: {a: \x27\xf0\x9f\x98\x80\x27}}]' >script.json
printf "[{input: {prompt: 'Name?', title: 'Hi', default: 'bob'}}, '!', {alert: {message: 'done', title: 'T'}}]" >ask.json
printf '[{nosuch: 1}]' >bad-script.json
printf 'alice\r\nrest\n' >alice.txt
python3 - <<'EOF'
import sqlite3
db = sqlite3.connect("data.db")
db.executescript("""
CREATE TABLE t (id INTEGER, name TEXT, score REAL, note BLOB);
INSERT INTO t VALUES (1, 'é "q"', 2.5, x'00ff'), (2, NULL, -1e300, NULL), (9007199254740993, '中文', 0.1, x'');
""")
db.commit()
EOF
mkdir folder
# Arguments that Windows must quote for the helper's command line.
quoted='say "hi" \'
backslashes='x\\"y \\ z\\'
tab=$'tab\there'

# name | standard input (a file, or - for none) | arguments, one a line.
cases=(
  "version|-|--version"
  "help|-|--help"
  "help-export|-|help
export"
  "unknown|-|frobnicate"
  "json-file|-|json
lenient.json"
  "json-tree|-|json
--tree
lenient.json"
  "json-lines|lines.json|json"
  "json-broken|-|json
broken.json"
  "json-missing|-|json
missing.json"
  "json-wildcard|-|json
*.json"
  "script-stdin|script.json|script"
  "script-ask|alice.txt|script
ask.json"
  "script-bad|-|script
bad-script.json"
  "export-db|-|export
--db
data.db
--sql
SELECT * FROM t ORDER BY id"
  "export-json|-|export
--format
json
--db
data.db
--sql
SELECT * FROM t ORDER BY id"
  "export-jsonl|-|export
--format
jsonl
--db
data.db
--sql
SELECT name, length(note) FROM t"
  "export-bad-sql|-|export
--db
data.db
--sql
SELECT nosuch FROM t"
  "export-missing-db|-|export
--db
missing.db
--sql
SELECT 1"
  "export-db-folder|-|export
--db
folder
--sql
SELECT 1"
  "export-delimited|-|export
--delimited
a~1~b~x y|a~2"
  "resolve-json|-|resolve
--json
--settings
settings.json
--api-host
$normal
vessademo1
http://share2.example.com/file/vessademo2
no link here"
  "resolve-quotes|-|resolve
--settings
settings.json
--api-host
$normal
$quoted
$backslashes
$tab
 
zé中😀"
  "resolve-stdin|lines.json|resolve
--json
--settings
settings.json
--api-host
$normal"
  "resolve-text|-|resolve
--settings
settings.json
--api-host
$normal
vessademo2"
  "resolve-html|-|resolve
--json
--settings
settings.json
--api-host
$html
vessademo1"
  "resolve-code-page|-|resolve
--json
--settings
gbk.json
--api-host
$code_page
vessademo1"
  "resolve-bad-host|-|resolve
--json
--settings
settings.json
--api-host
h:70000
vessademo1"
  "resolve-missing-settings|-|resolve
--settings
missing.json
vessademo1"
)

run() {
  local out=$1 input=$2
  shift 2
  local status=0
  if [ "$input" = - ]; then
    "$@" </dev/null >"$out.stdout" 2>"$out.stderr" || status=$?
  else
    "$@" <"$input" >"$out.stdout" 2>"$out.stderr" || status=$?
  fi
  echo "$status" >"$out.status"
}

failed=0
for c in "${cases[@]}"; do
  IFS='|' read -r name input _ <<<"${c%%$'\n'*}"
  rest=${c#*|*|}
  mapfile -t args <<<"$rest"
  # The Linux program in a UTF-8 locale of the system's, not the GBK one of Wine's.
  run "$name.linux" "$input" env -u LOCPATH LC_ALL=C.UTF-8 XDG_CONFIG_HOME="$work" "$linux" "${args[@]}"
  run "$name.windows" "$input" "$wine" "$windows" "${args[@]}"
  for part in stdout stderr status; do
    if ! cmp -s "$name.linux.$part" "$name.windows.$part"; then
      echo "compare-windows: $name: the $part differs (Linux, then Windows):" >&2
      diff <(od -c "$name.linux.$part") <(od -c "$name.windows.$part") | head -20 >&2 || true
      failed=1
    fi
  done
  # A case that says nothing compares nothing.
  if [ ! -s "$name.linux.stdout" ] && [ ! -s "$name.linux.stderr" ]; then
    echo "compare-windows: $name: the Linux program wrote nothing" >&2
    failed=1
  fi
done
# A reader that goes away ends the program quietly: Linux by SIGPIPE, Windows (no such
# signal) with status 0. Both must stop without a message.
python3 -c "print('[' + ','.join(['1'] * 300000) + ']')" >big.json
for side in linux windows; do
  if [ $side = linux ]; then program=("$linux"); else program=("$wine" "$windows"); fi
  set +o pipefail
  "${program[@]}" json --tree big.json 2>"pipe.$side.stderr" | head -c 10 >/dev/null
  status=${PIPESTATUS[0]}
  set -o pipefail
  expected=0
  [ $side = linux ] && expected=141
  if [ "$status" != $expected ] || [ -s "pipe.$side.stderr" ]; then
    echo "compare-windows: closed pipe: $side exits $status (not $expected), saying: $(cat "pipe.$side.stderr")" >&2
    failed=1
  fi
done

[ $failed -eq 0 ] && echo "compare-windows: ${#cases[@]} cases alike"
exit $failed
