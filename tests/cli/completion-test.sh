#!/usr/bin/env bash
# The bash completion against the built vessa-cli: it reads the commands and options
# from the programs' --help, so a change of that format shows here.
# usage: completion-test.sh COMPLETION_SCRIPT CLI_DIR
set -u
source "$1"
PATH=$2:$PATH
fail=0
expect() { expect_from _vessa_cli "$@"; }
expect_vessa() { expect_from _vessa "$@"; }
expect_from() {
  local complete=$1 want=$2; shift 2
  COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMPREPLY=()
  $complete
  local got="${COMPREPLY[*]}"
  if [[ $got != "$want" ]]; then echo "[$*]: got '$got', want '$want'"; fail=1; fi
}
expect "help resolve get json script export" vessa-cli ""
expect "resolve" vessa-cli re
expect "resolve get json script export" vessa-cli help ""
expect "--jobs --json" vessa-cli resolve --j
expect "--demo" vessa-cli --verbose resolve --de
expect "1 2 3" vessa-cli resolve --send ""
expect "--wait" vessa-cli resolve --send 1 --wa
expect "--compact --help --tree --version" vessa-cli json --
expect "--db --delimited" vessa-cli export --d
expect "json jsonl" vessa-cli export --format j

# vessa --batch takes a file of links: file names are offered after it, not before.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
touch "$scratch/links two.txt" "$scratch/other"
cd "$scratch"
expect_vessa "links two.txt" vessa --batch lin
expect_vessa "links two.txt" vessa --batch --demo lin
expect_vessa "" vessa lin
exit $fail
