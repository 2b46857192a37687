#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# 2.5 GiB embedded on x86-64 ELF, as the psABI has it: the object puts large
# data in .lrodata, beyond what the small code model reaches, so that a
# program compiled with -mcmodel=medium links it (GNU ld) and reads its last
# byte. The source is sparse, so it costs little to make; the object and
# the program are written in full (about 5 GB, removed at the end), in
# memory (/dev/shm) where there is room, so that writing them back to a
# disk does not hold up the tests that run beside this one.
# usage: huge_object_test.sh HEXORIN_CLI
set -uo pipefail
cli=$1
folder=${TMPDIR:-/tmp}
if [ -d /dev/shm ] && [ "$(df -k --output=avail /dev/shm | tail -n 1)" -gt $((7 << 20)) ]; then
  folder=/dev/shm
fi
work=$(mktemp -d -p "$folder" hexorin-huge.XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
passed=0 failed=0
check() {  # check DESCRIPTION COMMAND...
  if "${@:2}" >check.log 2>&1; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $1"; head -c 2000 check.log; fi
}
size=$((2560 * 1024 * 1024))
truncate -s "$size" huge.bin
printf '\052' | dd of=huge.bin bs=1 seek=$((size - 1)) conv=notrunc 2>/dev/null
mkdir header
check "hexorin-cli writes the object" "$cli" --object=x86_64-elf --const --title Data huge.bin huge.o
check "and its header" "$cli" --object-header --const --title Data huge.bin header/data.h
check "the data is in .lrodata, marked large" bash -c "readelf -S -W huge.o | grep -E '\] \.lrodata +PROGBITS .* Al +0 +0 +16\$'"
rm -f huge.bin
cat >huge.c <<'C'
#include "data.h"
int main(void)
{
    unsigned long size = (unsigned long)(Data_End - Data);
    return size == Data_Size && Data[0] == 0 && Data[Data_Size - 2] == 42 && Data[Data_Size - 1] == 0 ? 0 : 1;
}
C
check "a -mcmodel=medium program links it with GNU ld" gcc -O2 -mcmodel=medium -I header huge.c huge.o -o huge
rm -f huge.o
check "and reads its last bytes" ./huge
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
