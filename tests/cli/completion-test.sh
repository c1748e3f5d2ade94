#!/usr/bin/env bash
# The bash completion against the built vessa-cli: it reads the commands and options
# from the programs' --help, so a change of that format shows here.
# usage: completion-test.sh COMPLETION_SCRIPT CLI_DIR
set -u
source "$1"
PATH=$2:$PATH
fail=0
expect() {
  local want=$1; shift
  COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMPREPLY=()
  _vessa_cli
  local got="${COMPREPLY[*]}"
  if [[ $got != "$want" ]]; then echo "[$*]: got '$got', want '$want'"; fail=1; fi
}
expect "help resolve json script export" vessa-cli ""
expect "resolve" vessa-cli re
expect "resolve json script export" vessa-cli help ""
expect "--jobs --json" vessa-cli resolve --j
expect "--demo" vessa-cli --verbose resolve --de
expect "1 2 3" vessa-cli resolve --send ""
expect "--compact --help --tree --version" vessa-cli json --
expect "--db --delimited" vessa-cli export --d
expect "json jsonl" vessa-cli export --format j
exit $fail
