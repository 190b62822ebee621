#!/usr/bin/env bash
# Runs the zel_render tool as a user would and checks its exit codes and
# messages: missing, empty, truncated and damaged MIDI files, bad options,
# a plug-in that does not load, unknown parameters; damaged files must never
# crash or hang it. Then one render through the plug-in, checked for being
# the same whatever the host block size.
#   cli_test.sh DATA_DIR WORK_DIR COMMAND...   (COMMAND runs the tool, e.g.
#   build/linux/bin/zel_render, or scripts/wine-run .../zel_render.exe)
# File names given to the tool are relative to WORK_DIR, so the Windows
# build under Wine reads them too.
set -uo pipefail
data=$1
work=$2
shift 2
tool=("$@")
rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1
failures=0
checks=0

# expect CODE STDERR-TEXT ARGS...: the tool must exit with CODE and say TEXT.
expect() {
  local want=$1 text=$2
  shift 2
  checks=$((checks + 1))
  local code
  timeout --kill-after=5 120 "${tool[@]}" "$@" >out.txt 2>err.txt
  code=$?
  tr -d '\r' <err.txt >err.clean
  if [ "$code" -ne "$want" ] || ! grep -qF -- "$text" err.clean out.txt; then
    echo "FAIL: zel_render $* -> exit $code (wanted $want and \"$text\")"
    sed 's/^/    /' err.clean | head -5
    failures=$((failures + 1))
  fi
}

cp "$data/two_tracks_tempo.mid" good.mid
cp "$data/demo.mid" demo.mid
size=$(stat -c %s good.mid)

# Damaged inputs: each a clear message and exit code 3.
: >empty.mid
printf 'RIFF\0\0\0\4WAVE' >riff.mid
printf 'MThd\0\0\0\6\0\3\0\1\0\140' >format3.mid
printf 'MThd\0\0\0\6\0\1\0\1\0\0' >division0.mid
# The first track's length (bytes 18-21) made far larger than the file.
{ head -c 18 good.mid; printf '\0\1\0\0'; tail -c +23 good.mid; } >pastend.mid
for n in 4 10 13 20 30 $((size / 2)) $((size - 1)); do head -c "$n" good.mid >"cut$n.mid"; done

expect 2 "cannot open" missing.mid out.wav
expect 3 "the file is empty" empty.mid out.wav
expect 3 "not a Standard MIDI File" riff.mid out.wav
expect 3 "unknown file format 3" format3.mid out.wav
expect 3 "time division is 0" division0.mid out.wav
expect 3 "claims 65536 bytes" pastend.mid out.wav
for n in 4 10 13 20 30 $((size / 2)) $((size - 1)); do
  expect 3 "cut$n.mid:" "cut$n.mid" out.wav
done

# Bad command lines: exit code 1.
expect 1 "no MIDI file given"
expect 1 "unknown option --colour" --colour good.mid out.wav
expect 1 "unknown sample format" -f 12 good.mid out.wav
expect 1 "sample rate from 8000" -r 5 good.mid out.wav
expect 1 "block size from 1" -b 0 good.mid out.wav
expect 1 "must end in .wav, .flac or .ogg" good.mid out.mp3
case "${tool[-1]}" in
  *.exe) expect 1 "writes WAV only" -f float good.mid out.flac ;;
  *) expect 1 "FLAC holds 16- or 24-bit" -f float good.mid out.flac ;;
esac
expect 1 "expects NAME=VALUE" --param "Volume" good.mid out.wav
expect 1 "gives no value" --param "Volume=" good.mid out.wav
expect 0 "exit codes" --help
expect 0 "zel_render " --version

# Values as the plug-in shows them: unit, range and option names checked
# against the plug-in (exit code 5), and the value used printed.
expect 5 "outside what the parameter shows: 0 to 300 %" --param "Volume=400%" good.mid out.wav
expect 5 "shown in %, not in Hz" --param "Volume=130Hz" good.mid out.wav
expect 5 "shown without a unit" --param "DB3: 8'=8Hz" good.mid out.wav
expect 5 "not one of this parameter's settings: OFF, 2nd, 3rd" --param "Percussion=4th" good.mid out.wav
expect 5 "is not a number; the parameter shows 10 to 1000 Hz" --param "HP filter=low" good.mid out.wav
expect 0 "\"Volume\" = 130 % (host value 0.433333)" --tail 0 --param "Volume=130%" good.mid out.wav
expect 0 "\"HP filter\" = 200 Hz (host value 0.2)" --tail 0 --param "HP filter=200 hz" good.mid out.wav
expect 0 "\"ON offset\" = 12.50 ms (host value 0.3125)" --tail 0 --param "ON offset=12.5ms" good.mid out.wav
expect 0 "\"Percussion\" = 3rd (host value 1)" --tail 0 --param "percussion=3RD" good.mid out.wav
expect 0 "\"Volume\" = 150 % (host value 0.5)" --tail 0 --param "Volume=0.5" good.mid out.wav
checks=$((checks + 1))
if ! "${tool[@]}" -q --tail 0 --param "Volume=130%" good.mid out.wav >out.txt 2>err.txt || [ -s out.txt ]; then
  echo "FAIL: --quiet still prints: $(head -2 out.txt)"
  failures=$((failures + 1))
fi
# A drawbar at 4 is the host value 0.5: the same audio either way.
expect 0 "\"DB3: 8'\" = 4 (host value 0.5)" -f float --param "DB3: 8'=4" good.mid shown.wav
expect 0 "\"DB3: 8'\" = 4 (host value 0.5)" -f float --param "2=0.5" good.mid host.wav
checks=$((checks + 1))
if ! cmp -s shown.wav host.wav; then
  echo "FAIL: \"DB3: 8'=4\" and \"2=0.5\" give different files"
  failures=$((failures + 1))
fi

# Files with nothing the organ plays: a warning, exit code 7 and no file,
# unless --allow-silent.
printf 'MThd\0\0\0\6\0\0\0\1\0\140MTrk\0\0\0\4\0\377\57\0' >nonotes.mid
# Note 30, below the keyboard: note-on and note-off.
printf 'MThd\0\0\0\6\0\0\0\1\0\140MTrk\0\0\0\14\0\220\36\144\140\200\36\100\0\377\57\0' >low.mid
expect 7 "has no notes at all" nonotes.mid silent.wav
expect 7 "has only notes outside the organ's keys" low.mid silent.wav
expect 7 "1 of 1 notes lie outside" low.mid silent.wav
checks=$((checks + 1))
if [ -e silent.wav ]; then
  echo "FAIL: a file with nothing to play left silent.wav"
  failures=$((failures + 1))
fi
expect 0 "rendering silence as asked" --allow-silent low.mid silent.wav
checks=$((checks + 1))
if [ ! -s silent.wav ]; then
  echo "FAIL: --allow-silent wrote no file"
  failures=$((failures + 1))
fi

# Plug-ins that do not load: exit code 4.
expect 4 "failed to load" --plugin no_such_plugin.bin good.mid out.wav
expect 4 "failed to load" --plugin good.mid good.mid out.wav

# Unknown parameter or program: exit code 5 (needs the built plug-in).
expect 5 "unknown parameter \"No such knob\"" --param "No such knob=0.5" good.mid out.wav
expect 5 "unknown parameter \"99\"" --param "99=0.5" good.mid out.wav
expect 5 "program 4096 out of range" -P 4096 good.mid out.wav

# Randomly damaged copies of the demo: refused (3) or rendered (0), never a
# crash, a hang or anything else.
seed=7
for round in $(seq 1 12); do
  cp demo.mid bad.mid
  for k in 1 2 3; do
    seed=$(((seed * 1103515245 + 12345) % 2147483648))
    at=$((seed % $(stat -c %s demo.mid)))
    printf "\\$(printf '%03o' $((seed / 65536 % 256)))" | dd of=bad.mid bs=1 seek="$at" conv=notrunc status=none
  done
  checks=$((checks + 1))
  timeout --kill-after=5 120 "${tool[@]}" -q --tail 1 --max-length 120 bad.mid bad.wav >out.txt 2>err.txt
  code=$?
  if [ "$code" -ne 0 ] && { [ "$code" -ne 3 ] || ! grep -q "zel_render: bad.mid" err.txt; }; then
    echo "FAIL: damaged copy $round -> exit $code"
    head -3 err.txt
    cp bad.mid "crash$round.mid"
    failures=$((failures + 1))
  fi
done

# The same render with small and large host blocks: identical files.
for b in 64 4096; do
  expect 0 "peak" -b "$b" -f float good.mid "good-$b.wav"
done
checks=$((checks + 1))
if ! cmp -s good-64.wav good-4096.wav; then
  echo "FAIL: blocks of 64 and 4096 frames give different files"
  failures=$((failures + 1))
fi
case "${tool[-1]}" in
  *.exe) expect 1 "writes WAV only" good.mid good.flac ;;
  *) expect 0 "peak" good.mid good.flac ;;
esac
case "${tool[-1]}" in
  *.exe) expect 1 "writes WAV only" good.mid good.ogg ;;
  *) expect 0 "Ogg Vorbis" good.mid good.ogg ;;
esac

# A write that fails (here a file-size limit, as a full disk would) leaves
# no partial file, and an older file of that name as it was.
case "${tool[-1]}" in
  *.exe) ;;
  *)
    cp good-64.wav older.wav
    cp older.wav kept.wav
    checks=$((checks + 1))
    (
      trap '' XFSZ
      ulimit -f 64
      "${tool[@]}" demo.mid big.wav >out.txt 2>err.txt
    )
    code=$?
    if [ "$code" -ne 6 ] || ! grep -q "no file written" err.txt || [ -e big.wav ] || [ -e big.wav.partial ]; then
      echo "FAIL: a failed write -> exit $code, files: $(ls big.wav* 2>/dev/null)"
      failures=$((failures + 1))
    fi
    checks=$((checks + 1))
    (
      trap '' XFSZ
      ulimit -f 64
      "${tool[@]}" demo.mid kept.wav >out.txt 2>err.txt
    )
    if ! cmp -s older.wav kept.wav || [ -e kept.wav.partial ]; then
      echo "FAIL: a failed write damaged the older file"
      failures=$((failures + 1))
    fi
    ;;
esac

echo "cli_test: $checks checks, $failures failed"
[ "$failures" -eq 0 ]
