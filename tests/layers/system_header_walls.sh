#!/usr/bin/env bash
# The portable layers (engine, effects, editor) include no platform,
# window-system or threading header: those belong to platform/ and shell/.
# Atomics, intrinsics and the rest of the standard library are fine.
# Usage: system_header_walls.sh SOURCE_ROOT; names each include it finds as
# file:line and fails.
set -u
root=${1:?source root}
forbidden='win[a-z0-9_]*\.h|ole2\.h|X11/[^>]*|cairo[^>]*|fontconfig/[^>]*|lv2/[^>]*|sys/[^>]*'
forbidden+='|pthread\.h|unistd\.h|dlfcn\.h|thread|mutex|shared_mutex|condition_variable'
forbidden+='|semaphore|future|latch|barrier|stop_token'
pattern="^[[:space:]]*#[[:space:]]*include[[:space:]]*<(${forbidden})>"

found=0
for layer in engine effects editor; do
    [ -d "$root/$layer" ] || { echo "no $layer/ under $root"; exit 2; }
    while IFS= read -r hit; do
        echo "${hit#"$root/"}: a system header behind the wall"
        found=1
    done < <(grep -rnHiE --include='*.h' --include='*.cpp' "$pattern" "$root/$layer" | cut -d: -f1,2)
done
exit "$found"
