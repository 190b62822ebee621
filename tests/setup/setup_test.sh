#!/usr/bin/env bash
# What a fresh machine's apt would be asked for: the player's set, with all
# that it pulls in (apt-cache follows the dependencies whatever is installed
# here), holds no host, no Wine, no cross compiler, no clang and no valgrind;
# the developer's set holds the player's and the suites' packages; --list
# names only missing packages and installs nothing.
#   setup_test.sh SOURCE_DIR
set -uo pipefail
setup="$1/scripts/setup"
play="$1/scripts/play"
failures=0
checks=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
check() {
  checks=$((checks + 1))
  "$@"
}

forbidden='^(ardour[0-9]*|qtractor|muse|wine|wine64|wine32|libwine|g\+\+-mingw-w64.*|gcc-mingw-w64.*|mingw-w64.*|clang(-[0-9]+)?|libclang.*|valgrind|googletest|libgtest-dev)$'

player=$("$setup" --player --list-all) || fail "setup --player --list-all exit code"
developer=$("$setup" --list-all) || fail "setup --list-all exit code"
windows=$("$setup" --windows --list-all) || fail "setup --windows --list-all exit code"

checks=$((checks + 1))
bad=$(grep -E "$forbidden" <<<"$player")
[ -z "$bad" ] || fail "the player's set names $bad"

# Everything needed to build the plug-in and the tools and to hear the demo.
for p in cmake g++ pkg-config libcairo2-dev libx11-dev libsndfile1-dev fonts-dejavu-core sox; do
  checks=$((checks + 1))
  grep -qx "$p" <<<"$player" || fail "the player's set lacks $p"
done
# The suites' packages, on top of the player's, for the developer.
for p in $player ardour qtractor muse wine g++-mingw-w64-x86-64 clang valgrind libgtest-dev midicsv; do
  checks=$((checks + 1))
  grep -qx -- "$p" <<<"$developer" || fail "the developer's set lacks $p"
done
checks=$((checks + 1))
grep -qx g++-mingw-w64-x86-64 <<<"$windows" && ! grep -qx wine <<<"$windows" ||
  fail "the Windows build's set: the cross compiler without Wine"

# --list prints missing packages of the set only, and installs nothing.
missing=$("$setup" --player --list) || fail "setup --player --list exit code"
for p in $missing; do
  checks=$((checks + 1))
  grep -qx -- "$p" <<<"$player" || fail "--list names $p, not in the player's set"
  ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" ||
    fail "--list names $p, which is installed"
done
checks=$((checks + 1))
[ "$("$play" --list)" = "$missing" ] || fail "scripts/play --list differs from setup --player --list"
checks=$((checks + 1))
"$setup" --colour >/dev/null 2>&1 && fail "an unknown option is accepted"

# A fresh machine: the whole dependency closure of the player's set.
if command -v apt-cache >/dev/null && apt-cache show cmake >/dev/null 2>&1; then
  # shellcheck disable=SC2086
  closure=$(apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts \
    --no-breaks --no-replaces --no-enhances $player | grep -v '^ ' | sort -u)
  checks=$((checks + 1))
  [ "$(wc -l <<<"$closure")" -gt 20 ] || fail "apt-cache gave no dependency closure"
  checks=$((checks + 1))
  bad=$(grep -E "$forbidden" <<<"$closure" | tr '\n' ' ')
  [ -z "$bad" ] || fail "the player's set pulls in $bad"
else
  echo "apt-cache has no package lists here: dependency closure not checked"
fi

echo "setup_test: $checks checks, $failures failed"
[ "$failures" -eq 0 ]
