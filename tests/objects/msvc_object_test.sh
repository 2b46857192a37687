#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The object file on MSVC's side: objects made by this Windows build's
# hexorin-cli.exe (under Wine), compiled against with clang 19 for the MSVC
# target and linked by lld-link, as MSVC's link.exe would (which cannot run
# here), with no C runtime at all; the program, run under Wine, compares
# every byte with the same file embedded as string literals, the size
# macro, sizeof, Data_End - Data and the length variable, writes to data
# that is not const, and exits with the number of faults.
# usage: msvc_object_test.sh EMULATOR HEXORIN_CLI_EXE MACHINE(i386|x86_64)
set -uo pipefail
emulator=$1 cli=$2 machine=$3
here=$(cd "$(dirname "$0")" && pwd)
for tool in clang-19 lld-link-19 python3; do
  command -v "$tool" >/dev/null || { echo "SKIPPED: $tool is not installed (tools/install-deps.sh installs it)"; exit 0; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
passed=0 failed=0
check() {  # check DESCRIPTION COMMAND...
  if "${@:2}" >check.log 2>&1; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $1"; head -c 2000 check.log; fi
}
# runs PROGRAM: 0 when it ran and found no fault. It exits with 100 and the
# number of faults; any other code is Wine failing to start it, which a busy
# machine has been seen to cause now and then: that is said, and it is
# started once more.
runs() {
  local code=0
  "$emulator" "$1" || code=$?
  if [ "$code" -ne 0 ] && [ "$code" -lt 100 ]; then
    echo "Wine did not start $1 (exit code $code); once more"
    code=0
    "$emulator" "$1" || code=$?
  fi
  echo "exit code $code"
  [ "$code" -eq 0 ]
}
if [ "$machine" = i386 ]; then
  target=i686-pc-windows-msvc link=(/machine:x86 /safeseh)
else
  target=x86_64-pc-windows-msvc link=(/machine:x64)
fi
python3 - <<'PY'
import random
for size in (0, 1, 1023, 1024, 1025):
    open(f"data-{size}.bin", "wb").write(bytes((i * 7 + 3) % 256 for i in range(size)))
open("data-random.bin", "wb").write(random.Random(2026).randbytes(1 << 20))
PY
# <file>:<terminator>:<const>:<length variable's type, + for a space, - for none>
for case in 0:0:0:- 0:1:1:int 1:1:0:unsigned+long 1023:0:1:- 1024:1:0:size_t 1025:0:0:long+long \
            random:1:1:- random:0:0:unsigned+int; do
  IFS=: read -r file terminator const length <<<"$case"
  name="$file-$terminator-$const-$length"
  options=(--title Data)
  defines=(-DHEXORIN_TERMINATOR="$terminator")
  [ "$terminator" = 0 ] && options+=(--no-terminator)
  [ "$const" = 1 ] && options+=(--const) && defines+=(-DHEXORIN_CONST)
  [ "$length" != - ] && options+=("--length-variable=${length//+/ }") && defines+=("-DHEXORIN_LENGTH_TYPE=${length//+/ }")
  mkdir "$name"
  check "$name: hexorin-cli.exe writes the object and its header" bash -c \
    '"$1" "$2" --object="$3" "${@:6}" "$4" "$5/data.obj" &&
     "$1" "$2" --object-header "${@:6}" "$4" "$5/data.h" &&
     "$1" "$2" --literal --title Expected "$4" "$5/expected.h"' _ "$emulator" "$cli" "$machine-coff" "data-$file.bin" "$name" "${options[@]}"
  check "$name: compiles for MSVC" clang-19 --target=$target -std=c11 -Wall -Wextra -pedantic -Werror \
    -Wno-overlength-strings -ffreestanding "${defines[@]}" -I "$name" \
    -c "$here/check_object_nocrt.c" -o "$name/main.obj"
  check "$name: lld-link takes it, silently" bash -c \
    "lld-link-19 ${link[*]} /subsystem:console /entry:start /nodefaultlib /out:$name/check.exe $name/main.obj $name/data.obj >$name/link.log 2>&1 && ! grep . $name/link.log"
  check "$name: runs, every byte as the file's" runs "$name/check.exe"
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
