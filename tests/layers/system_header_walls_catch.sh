#!/usr/bin/env bash
# The system-header wall catches what it should: on a fresh copy of the
# portable layers, one planted include must fail the check and be named by
# file:line; a harmless one must pass.
# Usage: system_header_walls_catch.sh SOURCE_ROOT WORK_DIR
set -u
root=${1:?source root}
work=${2:?work dir}
check="$(dirname "$0")/system_header_walls.sh"

# file|line planted at its end|caught or passes
cases=(
  "engine/engine.h|#include <thread>|caught"
  "effects/biquad.h|  #  include <mutex>|caught"
  "editor/mouse.cpp|#include <X11/Xlib.h>|caught"
  "editor/drawing.cpp|#include <Windows.h>|caught"
  "engine/render_block.cpp|#include <cairo.h>|caught"
  "editor/panel.cpp|#include <lv2/core/lv2.h>|caught"
  "effects/biquad.h|#include <condition_variable>|caught"
  "engine/engine.h|#include <pthread.h>|caught"
  "editor/mouse.h|#include <atomic>|passes"
  "engine/engine.h|// #include <thread> stays a comment|passes"
)

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

copy() {
    rm -rf "$work" && mkdir -p "$work" && cp -r "$root/engine" "$root/effects" "$root/editor" "$work/"
}

copy
bash "$check" "$work" >/dev/null || fail "the untouched copy does not pass"

for case in "${cases[@]}"; do
    IFS='|' read -r file line expect <<<"$case"
    copy
    [ -f "$work/$file" ] || { fail "$file is not in the tree"; continue; }
    printf '%s\n' "$line" >>"$work/$file"
    at="$file:$(wc -l <"$work/$file")"
    out=$(bash "$check" "$work")
    rc=$?
    if [ "$expect" = caught ]; then
        [ "$rc" -ne 0 ] || fail "'$line' in $file passed"
        [ "$out" = "$at: a system header behind the wall" ] || fail "'$line' not named as $at: $out"
    else
        [ "$rc" -eq 0 ] || fail "'$line' in $file failed: $out"
    fi
done
rm -rf "$work"
echo "${#cases[@]} cases, $failures failed"
[ "$failures" -eq 0 ]
