#!/usr/bin/env bash
# Every tool answers --help (usage and exit codes) and --version with exit
# code 0 and does nothing else: no plug-in is loaded, no file written.
#   help_test.sh WORK_DIR [RUNNER...] -- TOOL...
set -uo pipefail
work=$1
shift
runner=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  runner+=("$1")
  shift
done
shift
rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1
failures=0
checks=0
for tool in "$@"; do
  name=$(basename "$tool" .exe)
  checks=$((checks + 1))
  "${runner[@]}" "$tool" --help >out.txt 2>err.txt
  code=$?
  tr -d '\r' <out.txt >help.txt
  if [ "$code" -ne 0 ] || ! grep -q "^usage: $name" help.txt || ! grep -qi "exit codes" help.txt ||
    [ -n "$(tr -d "\r" <err.txt)" ]; then
    echo "FAIL: $name --help -> exit $code"
    head -3 help.txt err.txt
    failures=$((failures + 1))
  fi
  checks=$((checks + 1))
  "${runner[@]}" "$tool" --version >out.txt 2>err.txt
  code=$?
  if [ "$code" -ne 0 ] || ! tr -d '\r' <out.txt | grep -qE "^$name [0-9]+\.[0-9]+"; then
    echo "FAIL: $name --version -> exit $code: $(head -1 out.txt)"
    failures=$((failures + 1))
  fi
  checks=$((checks + 1))
  if [ -n "$(ls -A | grep -vE '^(out|err|help)\.txt$')" ]; then
    echo "FAIL: $name --help or --version left files: $(ls -A)"
    failures=$((failures + 1))
  fi
done
echo "help_test: $checks checks, $failures failed"
[ "$failures" -eq 0 ]
