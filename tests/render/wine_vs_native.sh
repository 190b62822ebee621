#!/usr/bin/env bash
# Renders the demo with the Windows build of zel_render (through the DLL,
# under Wine) and with the native build (through the .so), both as float
# WAV, and compares them: the largest sample difference must stay within the
# tolerance (the C libraries' maths functions differ by an ulp or two).
#   wine_vs_native.sh WINDOWS_TOOL NATIVE_BIN_DIR DEMO.mid WORK_DIR TOLERANCE
# Exit 77 (skipped) when the native build is missing.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
win_tool=$1
native=$2
demo=$3
work=$4
tolerance=$5
if [ ! -x "$native/zel_render" ] || [ ! -x "$native/zel_audio_compare" ]; then
  echo "wine_vs_native: no native build in $native (cmake --preset linux first); skipped"
  exit 77
fi
rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1
cp "$demo" demo.mid
status=0
for args in "-r 44100 -b 512" "-r 96000 -b 333"; do
  # shellcheck disable=SC2086
  timeout --kill-after=10 600 "$here/../../scripts/wine-run" "$win_tool" $args -f float demo.mid windows.wav \
    >windows.txt 2>&1
  code=$?
  tr -d '\r' <windows.txt
  if [ $code -ne 0 ] || ! tr -d '\r' <windows.txt | grep -q "peak"; then
    echo "wine_vs_native: the Windows render failed (exit $code)"
    exit 1
  fi
  # shellcheck disable=SC2086
  "$native/zel_render" $args -f float demo.mid native.wav || exit 1
  echo "compare ($args):"
  "$native/zel_audio_compare" native.wav windows.wav --tolerance "$tolerance" || status=1
done
exit $status
