#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# hexorin-cli --object for every machine, proven by the real toolchains of
# this machine: for each, a program embeds files through the object and its
# header (--object-header) and compares every byte, the size macro, sizeof
# and Data_End - Data, built with that machine's compiler from Debian and
# run where this machine can run it (natively, or under qemu-user); the
# Mach-O and ARM64 COFF objects are linked by ld64.lld and lld-link and
# their symbols and sections read back. Every object is read by readelf,
# objdump, llvm-readobj and eu-elflint (ELF), which must say nothing but
# what they are asked. Then the header in every C and C++ standard, the
# limits and the pipes.
# usage: object_file_test.sh HEXORIN_CLI
set -uo pipefail
cli=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
passed=0 failed=0
check() {  # check DESCRIPTION COMMAND...
  if "${@:2}" >"$work/check.log" 2>&1; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: $1"
    head -c 2000 "$work/check.log"
  fi
}
# Every tool this needs: a missing one is named, and the test skips.
missing=()
for tool in gcc g++ clang-19 ld.bfd ld.gold ld.lld-19 lld-link-19 ld64.lld-19 llvm-readobj-19 llvm-nm-19 \
            readelf objdump eu-elflint i686-linux-gnu-gcc aarch64-linux-gnu-gcc arm-linux-gnueabihf-gcc \
            riscv64-linux-gnu-gcc qemu-aarch64 qemu-arm qemu-riscv64 python3; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "SKIPPED: not installed: ${missing[*]} (tools/install-deps.sh installs them)"
  exit 0
fi
# lld by the names the compilers look for it.
mkdir bin
for prefix in "" i686-linux-gnu- aarch64-linux-gnu- arm-linux-gnueabihf- riscv64-linux-gnu-; do
  ln -s "$(command -v ld.lld-19)" "bin/${prefix}ld.lld"
done
PATH="$work/bin:$PATH"

python3 - <<'PY'
import random
for size in (0, 1, 1023, 1024, 1025):
    open(f"data-{size}.bin", "wb").write(bytes((i * 7 + 3) % 256 for i in range(size)))
open("data-random.bin", "wb").write(random.Random(2026).randbytes(1 << 20))
PY
# <file> <terminator> <const>: every size, both terminators, both kinds of data.
cases="0:1:0 0:0:1 1:1:1 1:0:0 1023:1:0 1024:1:1 1024:0:0 1025:0:1 1025:1:0 random:1:1 random:0:0"

# object MACHINE FILE TERMINATOR CONST OUT: the object and its header (OUT.h folder: OUT.d/data.h).
object() {
  local options=(--title Data)
  [ "$3" = 0 ] && options+=(--no-terminator)
  [ "$4" = 1 ] && options+=(--const)
  mkdir -p "$5.d" &&
    "$cli" --object="$1" "${options[@]}" "data-$2.bin" "$5" &&
    "$cli" --object-header "${options[@]}" "data-$2.bin" "$5.d/data.h"
}

warnings="-Wall -Wextra -pedantic -Werror"
# ---- ELF machines that run here -------------------------------------------
# machine|compiler|runner|linkers (none: the compiler's own)
elf_runs=(
  "x86_64-elf|gcc||bfd gold lld"
  "x86_64-elf|clang-19||bfd gold lld"
  "i386-elf|i686-linux-gnu-gcc -static||"
  "aarch64-elf|aarch64-linux-gnu-gcc -static|qemu-aarch64|"
  "arm-elf|arm-linux-gnueabihf-gcc -static|qemu-arm|"
  "riscv64-elf|riscv64-linux-gnu-gcc -static|qemu-riscv64|bfd lld"
)
for run in "${elf_runs[@]}"; do
  IFS='|' read -r machine compiler runner linkers <<<"$run"
  for case in $cases; do
    IFS=: read -r file terminator const <<<"$case"
    name="$machine-${compiler%% *}-$file-$terminator-$const"
    if ! object "$machine" "$file" "$terminator" "$const" "$name.o"; then
      check "$name: hexorin-cli writes the object" false
      continue
    fi
    defines=""
    [ "$const" = 1 ] && defines=-DHEXORIN_CONST
    check "$name: compiles" $compiler -std=c89 $warnings $defines -I "$name.o.d" -c "$here/check_object.c" -o "$name.main.o"
    for linker in ${linkers:-default}; do
      use=""
      [ "$linker" != default ] && use=-fuse-ld=$linker
      # A warning (an executable stack, a mismatched ABI) fails the link,
      # and the link must say nothing at all.
      check "$name: links with $linker, silently" \
        bash -c "$compiler $use -Wl,--fatal-warnings $name.main.o $name.o -o $name.$linker >$name.$linker.log 2>&1 && ! grep . $name.$linker.log"
      check "$name: runs ($linker)" $runner "./$name.$linker" "data-$file.bin" "$terminator" "$const"
    done
  done
done

# ---- The length variable that code written for xxd -i declares ---------------
# Read back by each machine's program, the type's size on that machine (long
# is 4 bytes on 32-bit machines), after data of every remainder.
lengths=(
  "x86_64-elf|gcc|||unsigned long|8"
  "x86_64-elf|gcc|||int|4"
  "i386-elf|i686-linux-gnu-gcc -static|||unsigned long|4"
  "i386-elf|i686-linux-gnu-gcc -static|||long long|8"
  "aarch64-elf|aarch64-linux-gnu-gcc -static|qemu-aarch64||size_t|8"
  "arm-elf|arm-linux-gnueabihf-gcc -static|qemu-arm||size_t|4"
  "riscv64-elf|riscv64-linux-gnu-gcc -static|qemu-riscv64||unsigned int|4"
)
step=0
for entry in "${lengths[@]}"; do
  IFS='|' read -r machine compiler runner _ type bytes <<<"$entry"
  for case in 1023:1:0 1025:0:1 0:0:0; do
    IFS=: read -r file terminator const <<<"$case"
    step=$((step + 1))
    name="length-$step-$machine"
    defines=()
    [ "$const" = 1 ] && defines=(-DHEXORIN_CONST)
    options=(--title Data "--length-variable=$type")
    [ "$terminator" = 0 ] && options+=(--no-terminator)
    [ "$const" = 1 ] && options+=(--const)
    mkdir -p "$name.d"
    if ! "$cli" --object="$machine" "${options[@]}" "data-$file.bin" "$name.o" ||
       ! "$cli" --object-header "${options[@]}" "data-$file.bin" "$name.d/data.h"; then
      check "$name: hexorin-cli writes the object with $type Data_len" false
      continue
    fi
    size=$(( $(stat -c %s "data-$file.bin") + terminator ))
    check "$name: Data_len, a global $type of $bytes bytes after the data" bash -c \
      "readelf -s -W '$name.o' | grep -E ' 0*$(printf %x $(( (size + bytes - 1) / bytes * bytes ))) +$bytes OBJECT +GLOBAL +DEFAULT +1 Data_len\$'"
    check "$name: compiles" $compiler -std=c99 $warnings "${defines[@]}" "-DHEXORIN_LENGTH_TYPE=$type" \
      -I "$name.d" "$here/check_object.c" "$name.o" -o "$name"
    check "$name: runs, Data_len the size" $runner "./$name" "data-$file.bin" "$terminator" "$const"
  done
done

# ---- What the tools read in each object ------------------------------------
# quiet DESCRIPTION COMMAND...: succeeds and writes nothing to standard error,
# and no warning to standard output either.
quiet() {
  check "$1" bash -c '"${@}" 2>err.log >out.log && ! grep -s . err.log && ! grep -iq "warning" out.log' _ "${@:2}"
}
# field FILE EXPECTED-LINE COMMAND...: the command's output has that line.
field() {
  check "$1: $2" bash -c '"${@:2}" 2>&1 | grep -Fq -- "$1"' _ "$2" "${@:3}"
}
elf_fields=(
  "x86_64-elf|Advanced Micro Devices X86-64|0x0"
  "i386-elf|Intel 80386|0x0"
  "aarch64-elf|AArch64|0x0"
  "arm-elf|ARM|0x5000000, Version5 EABI"
  "riscv64-elf|RISC-V|0x4, double-float ABI"
  "riscv64-lp64f-elf|RISC-V|0x2, single-float ABI"
  "riscv64-lp64-elf|RISC-V|0x0"
  "x32-elf|Advanced Micro Devices X86-64|0x0"
)
for entry in "${elf_fields[@]}"; do
  IFS='|' read -r machine cpu flags <<<"$entry"
  for case in random:1:1 1:0:0 0:0:0; do
    IFS=: read -r file terminator const <<<"$case"
    o="tools-$machine-$file-$terminator-$const.o"
    object "$machine" "$file" "$terminator" "$const" "$o" || { check "$o: written" false; continue; }
    quiet "$o: readelf -a" readelf -a -W "$o"
    quiet "$o: objdump -x" objdump -x "$o"
    quiet "$o: llvm-readobj --all" llvm-readobj-19 --all "$o"
    if [ "$machine" = x86_64-elf ] && [ "$file" = random ]; then
      # elfutils 0.188 knows no SHF_X86_64_LARGE: it says the same of
      # gcc's own -mcmodel=medium objects (below), and nothing else.
      check "$o: eu-elflint, but for the large flag" bash -c \
        "eu-elflint --strict '$o' 2>&1 | grep -v \"contains invalid processor-specific flag(s) 0x10000000\" | grep -q . && exit 1; true"
    else
      quiet "$o: eu-elflint" eu-elflint --strict "$o"
    fi
    field "$o" "Machine:                           $cpu" readelf -h "$o"
    field "$o" "Flags:                             $flags" readelf -h "$o"
    size=$(( $(stat -c %s "data-$file.bin") + terminator ))
    section=.data access=WA
    [ "$const" = 1 ] && section=.rodata access=A
    # 1 MiB and more on x86-64: where the psABI puts large data.
    if [ "$machine" = x86_64-elf ] && [ "$file" = random ]; then
      section=.ldata access=WAl
      [ "$const" = 1 ] && section=.lrodata access=Al
    fi
    # 1 MiB and more: the data starts 64 KiB into the file, where a copy
    # inside the kernel runs fastest and file systems can share extents.
    offset='[0-9a-f]+'
    [ "$file" = random ] && offset=0*10000
    check "$o: $section at $offset" bash -c "readelf -S -W '$o' | grep -Eq '\] $section +PROGBITS +0+ $offset '"
    check "$o: $section, aligned to 16" bash -c "readelf -S -W '$o' | grep -E '\] $section +PROGBITS +0+ [0-9a-f]+ 0*$(printf %x $size) 00 +$access +0 +0 +16\$'"
    check "$o: .note.GNU-stack, not executable" bash -c "readelf -S -W '$o' | grep -E '\] .note.GNU-stack +PROGBITS +0+ [0-9a-f]+ 0+ 00 +0 +0 +1\$'"
    check "$o: Data, a global object of the whole size" bash -c "readelf -s -W --sym-base=10 '$o' | grep -E ' 0+ +$size OBJECT +GLOBAL +DEFAULT +[0-9]+ Data\$'"
    check "$o: Data_End past the last byte" bash -c "readelf -s -W --sym-base=10 '$o' | grep -E ' 0*$(printf %x $size) +0 NOTYPE +GLOBAL +DEFAULT +[0-9]+ Data_End\$'"
    check "$o: Data_Size, absolute, the size" bash -c "readelf -s -W --sym-base=10 '$o' | grep -E ' 0*$(printf %x $size) +0 NOTYPE +GLOBAL +DEFAULT +ABS Data_Size\$'"
  done
done

# ARM: no float ABI of its own, so the object links into hard-float and
# soft-float programs alike (ld.lld checks; GNU ld would not notice).
object arm-elf 1 1 0 arm.o
for abi in soft hard; do
  check "arm-elf: compiles a $abi-float unit" clang-19 --target=armv7a-none-eabi -mfloat-abi=$abi -c "$here/tiny.c" -o "tiny-$abi.o"
  quiet "arm-elf: ld.lld takes it into a $abi-float program" ld.lld-19 -r "tiny-$abi.o" arm.o -o "arm-$abi.o"
done
# RISC-V: one machine per float ABI, since ld.lld refuses to mix them; and
# no claim of compressed instructions (RVC), which the data has none of.
for abi in lp64d lp64f lp64; do
  check "riscv64: a $abi unit without compressed instructions" \
    clang-19 --target=riscv64-linux-gnu -march=rv64g -mabi=$abi -c "$here/tiny.c" -o "tiny-$abi.o"
done
for entry in riscv64-elf:lp64d:lp64 riscv64-lp64f-elf:lp64f:lp64d riscv64-lp64-elf:lp64:lp64f; do
  IFS=: read -r machine abi other <<<"$entry"
  object "$machine" 1 1 0 "$machine.o"
  quiet "$machine: ld.lld takes it into an $abi unit" ld.lld-19 -r "tiny-$abi.o" "$machine.o" -o "$machine-linked.o"
  check "$machine: the program claims no compressed instructions" bash -c "! readelf -h '$machine-linked.o' | grep -q RVC"
  check "$machine: ld.lld refuses to mix it with an $other unit" bash -c "! ld.lld-19 -r 'tiny-$other.o' '$machine.o' -o mixed.o"
done
# x32: 32-bit ELF for x86-64, taken by both linkers in x32 mode.
object x32-elf 1 1 0 x32.o
check "x32-elf: an x32 unit" clang-19 --target=x86_64-linux-gnux32 -c "$here/tiny.c" -o tiny-x32.o
quiet "x32-elf: ld.bfd takes it" ld.bfd -m elf32_x86_64 -r tiny-x32.o x32.o -o x32-bfd.o
quiet "x32-elf: ld.lld takes it" ld.lld-19 -m elf32_x86_64 -r tiny-x32.o x32.o -o x32-lld.o

# --hidden: the symbols are the linked module's own.
for entry in "x86_64-elf|readelf -s -W|HIDDEN +[0-9]+ Data\$" "i386-elf|readelf -s -W|HIDDEN +[0-9]+ Data\$" \
             "arm64-macho|llvm-nm-19 -m|private external _Data\$"; do
  IFS='|' read -r machine reader pattern <<<"$entry"
  "$cli" --object="$machine" --hidden --title Data data-1.bin "hidden-$machine.o"
  "$cli" --object="$machine" --title Data data-1.bin "plain-$machine.o"
  check "$machine --hidden: $pattern" bash -c "$reader 'hidden-$machine.o' | grep -Eq '$pattern'"
  check "$machine without --hidden: not so" bash -c "$reader 'plain-$machine.o' | grep -q Data && ! $reader 'plain-$machine.o' | grep -Eq '$pattern'"
done

check "eu-elflint says of gcc's own large data what it says of the object's" bash -c \
  "printf 'const char big[100000] = {1};\\n' > large.c && gcc -c -mcmodel=medium large.c -o large.o &&
   eu-elflint --strict large.o 2>&1 | grep -q 'contains invalid processor-specific flag(s) 0x10000000'"

# ---- Hardening kept --------------------------------------------------------
# A program with no C library (Debian's start files carry no notes), built
# with the machine's control-flow protection: every input of its link
# carries the property, the object too, so the program keeps it, and a link
# that reports a missing property says nothing.
cat >bare.c <<'C'
#include "data.h"
void _start(void);
void _start(void)
{
    volatile unsigned char first = Data[0];
    (void)first;
    for (;;) {
    }
}
C
# machine|compiler with its protection|linker option that reports a missing property|what readelf -n shows
hardened=(
  "x86_64-elf|gcc -fcf-protection=full|-z cet-report=error|x86 feature: IBT, SHSTK"
  "i386-elf|i686-linux-gnu-gcc -fcf-protection=full|-z cet-report=error|x86 feature: IBT, SHSTK"
  "aarch64-elf|aarch64-linux-gnu-gcc -mbranch-protection=standard|-z force-bti|AArch64 feature: BTI, PAC"
)
for entry in "${hardened[@]}"; do
  IFS='|' read -r machine compiler report property <<<"$entry"
  object "$machine" 1023 1 0 "hardened-$machine.o" || { check "$machine: written" false; continue; }
  check "$machine: the object says $property" bash -c "readelf -n 'hardened-$machine.o' | grep -Fq '$property'"
  check "$machine: the unit compiles" $compiler -c -I "hardened-$machine.o.d" bare.c -o "bare-$machine.o"
  for linker in bfd lld; do
    check "$machine: linked by $linker with $report, silently" bash -c \
      "$compiler -fuse-ld=$linker -nostdlib -nostartfiles -static -Wl,--fatal-warnings -Wl,${report// /,} \
         bare-$machine.o hardened-$machine.o -o hardened-$machine-$linker >link.log 2>&1 && ! grep . link.log"
    check "$machine ($linker): the program keeps $property" bash -c \
      "readelf -n 'hardened-$machine-$linker' | grep -Fq '$property'"
  done
done

# spans LINKED SYMBOL SIZE WHERE: in a linked Mach-O file (WHERE: its section,
# as llvm-nm -m names it) or lld-link's map (WHERE empty), SYMBOL lies at a
# 16-byte boundary, SYMBOL_End SIZE bytes later, and SYMBOL_Size is SIZE.
spans() {
  local start end value
  if [ -n "$4" ]; then
    llvm-nm-19 -m "$1" >nm.txt || return 1
    start=$(awk -v s="$2" -v w="$4" '$NF == s && index($0, w) {print $1}' nm.txt)
    end=$(awk -v s="$2_End" '$NF == s {print $1}' nm.txt)
    value=$(awk -v s="$2_Size" '$NF == s && /absolute/ {print $1}' nm.txt)
  else
    start=$(awk -v s="$2" '$2 == s {print $3}' "$1")
    end=$(awk -v s="$2_End" '$2 == s {print $3}' "$1")
    value=$(awk -v s="$2_Size" '$2 == s && /absolute/ {print $3}' "$1")
  fi
  echo "start $start end $end value $value"
  [ -n "$start" ] && [ -n "$end" ] && [ -n "$value" ] &&
    [ $((16#$end - 16#$start)) -eq "$3" ] && [ $((16#$value)) -eq "$3" ] && [ $((16#$start % 16)) -eq 0 ]
}

# ---- COFF and Mach-O: linked by LLVM's linkers, read back --------------------
# machine|compiler target|link command (with IN and OUT)|Data's name|the oldest system (Mach-O)
# Each Apple system and simulator is linked by its own platform, which a
# linker refuses to mix, with the oldest version the machine runs.
macho="ld64.lld-19 -dylib -o OUT IN -arch"
others=(
  "arm64-coff|aarch64-pc-windows-msvc|lld-link-19 /dll /noentry /machine:arm64 /out:OUT /map:OUT.map IN|Data|"
  "x86_64-coff|x86_64-pc-windows-msvc|lld-link-19 /dll /noentry /machine:x64 /out:OUT /map:OUT.map IN|Data|"
  "i386-coff|i686-pc-windows-msvc|lld-link-19 /dll /noentry /safeseh /machine:x86 /out:OUT /map:OUT.map IN|_Data|"
  "arm64-macho|arm64-apple-macos11|$macho arm64 -platform_version macos 11.0 11.0|_Data|11.0"
  "x86_64-macho|x86_64-apple-macos10.7|$macho x86_64 -platform_version macos 10.7 10.7|_Data|10.4"
  "arm64-ios|arm64-apple-ios7|$macho arm64 -platform_version ios 7.0 7.0|_Data|7.0"
  "arm64-ios-simulator|arm64-apple-ios14-simulator|$macho arm64 -platform_version ios-simulator 14.0 14.0|_Data|14.0"
  "x86_64-ios-simulator|x86_64-apple-ios7-simulator|$macho x86_64 -platform_version ios-simulator 7.0 7.0|_Data|7.0"
  "arm64-maccatalyst|arm64-apple-ios14-macabi|$macho arm64 -platform_version mac-catalyst 14.0 14.0|_Data|14.0"
  "x86_64-maccatalyst|x86_64-apple-ios13.1-macabi|$macho x86_64 -platform_version mac-catalyst 13.1 13.1|_Data|13.1"
  "arm64-tvos|arm64-apple-tvos9|$macho arm64 -platform_version tvos 9.0 9.0|_Data|9.0"
  "arm64-tvos-simulator|arm64-apple-tvos14-simulator|$macho arm64 -platform_version tvos-simulator 14.0 14.0|_Data|14.0"
  "x86_64-tvos-simulator|x86_64-apple-tvos9-simulator|$macho x86_64 -platform_version tvos-simulator 9.0 9.0|_Data|9.0"
  "arm64-watchos-simulator|arm64-apple-watchos7-simulator|$macho arm64 -platform_version watchos-simulator 7.0 7.0|_Data|7.0"
  "x86_64-watchos-simulator|x86_64-apple-watchos2-simulator|$macho x86_64 -platform_version watchos-simulator 2.0 2.0|_Data|2.0"
  "arm64-xros|arm64-apple-xros1|$macho arm64 -platform_version xros 1.0 1.0|_Data|1.0"
  "arm64-xros-simulator|arm64-apple-xros1-simulator|$macho arm64 -platform_version xros-simulator 1.0 1.0|_Data|1.0"
)
for entry in "${others[@]}"; do
  IFS='|' read -r machine target link symbol minimum <<<"$entry"
  check "$machine: the other unit compiles" clang-19 --target="$target" -c "$here/tiny.c" -o "tiny-$machine.o"
  for case in random:1:1 1025:0:0 1:1:0 0:0:1; do
    IFS=: read -r file terminator const <<<"$case"
    o="$machine-$file-$terminator-$const.o"
    object "$machine" "$file" "$terminator" "$const" "$o" || { check "$o: written" false; continue; }
    size=$(( $(stat -c %s "data-$file.bin") + terminator ))
    quiet "$o: llvm-readobj --all" llvm-readobj-19 --all "$o"
    # GNU objdump (binutils-multiarch) reads COFF; it knows no Mach-O.
    [ "${machine%-coff}" != "$machine" ] && quiet "$o: objdump -x" objdump -x "$o"
    command=${link//OUT/$o.linked}
    quiet "$o: linked, silently" ${command//IN/tiny-$machine.o $o}
    if [ -n "$minimum" ]; then
      where="(__DATA,__data)"
      [ "$const" = 1 ] && where="(__TEXT,__const)"
      check "$o: $symbol in $where, Data_End - Data and Data_Size the size, aligned" \
        spans "$o.linked" "$symbol" "$size" "$where"
      # The section is one piece: a linker told to put Data_End first
      # (an order file) must not split it there.
      printf '%s_End\n%s\n' "$symbol" "$symbol" >order.txt
      quiet "$o: linked with an order file" ${command//IN/-order_file order.txt tiny-$machine.o $o}
      check "$o: an order file leaves ${symbol}_End where it is" spans "$o.linked" "$symbol" "$size" "$where"
      field "$o" "Cmd: LC_BUILD_VERSION" llvm-readobj-19 --macho-version-min "$o"
      field "$o" "Version: $minimum" llvm-readobj-19 --macho-version-min "$o"
      check "$o: ${symbol}_Size absolute, in no section" bash -c \
        "llvm-readobj-19 --symbols '$o' | grep -A4 'Name: ${symbol}_Size ' | grep -Fq 'Section:  (0x0)'"
    else
      section=.data
      [ "$const" = 1 ] && section=.rdata
      field "$o" "TimeDateStamp: 1970-01-01 00:00:00 (0x0)" llvm-readobj-19 --file-headers "$o"
      field "$o" "Name: $section (" llvm-readobj-19 --sections "$o"
      field "$o" "IMAGE_SCN_ALIGN_16BYTES" llvm-readobj-19 --sections "$o"
      check "$o: $symbol, ${symbol}_End - $symbol and ${symbol}_Size the size, aligned" \
        spans "$o.linked.map" "$symbol" "$size" ""
    fi
  done
done
# The length variable in the linked Mach-O and ARM64 COFF files: after the
# data, at the type's alignment (long: 8 bytes on macOS, 4 on Windows).
for entry in "arm64-macho|8|_Data" "x86_64-macho|8|_Data" "arm64-coff|4|Data"; do
  IFS='|' read -r machine bytes symbol <<<"$entry"
  for other in "${others[@]}"; do [ "${other%%|*}" = "$machine" ] && IFS='|' read -r _ _ link _ <<<"$other"; done
  o="length-$machine.o"
  "$cli" --object="$machine" --title Data --length-variable="unsigned long" data-1025.bin "$o" ||
    { check "$o: written" false; continue; }
  command=${link//OUT/$o.linked}
  quiet "$o: linked, silently" ${command//IN/tiny-$machine.o $o}
  if [ "${machine%-macho}" != "$machine" ]; then
    llvm-nm-19 -m "$o.linked" >nm.txt
    start=$(awk -v s="$symbol" '$NF == s {print $1}' nm.txt)
    length=$(awk -v s="${symbol}_len" '$NF == s {print $1}' nm.txt)
  else
    start=$(awk -v s="$symbol" '$2 == s {print $3}' "$o.linked.map")
    length=$(awk -v s="${symbol}_len" '$2 == s {print $3}' "$o.linked.map")
  fi
  check "$o: ${symbol}_len $(( (1026 + bytes - 1) / bytes * bytes )) bytes after $symbol (found $start, $length)" \
    test -n "$start" -a -n "$length" -a "$(( 16#${length:-0} - 16#${start:-0} ))" -eq $(( (1026 + bytes - 1) / bytes * bytes ))
done
# @feat.00: safe for SafeSEH (i386) and for Control Flow Guard (every COFF
# machine); lld-link /guard:cf says nothing of the object (only that this
# program, with no C runtime, has no load configuration).
for entry in i386-coff:2049:x86 x86_64-coff:2048:x64 arm64-coff:2048:arm64; do  # 0x801, 0x800
  IFS=: read -r machine bits arch <<<"$entry"
  check "$machine: @feat.00 is $bits" bash -c \
    "llvm-readobj-19 --symbols '$machine-1-1-0.o' | grep -A2 'Name: @feat.00' | grep -q 'Value: $bits\$'"
  check "$machine: lld-link /guard:cf says nothing of the object" bash -c \
    "lld-link-19 /dll /noentry /guard:cf /machine:$arch /out:guard.dll tiny-$machine.o $machine-1-1-0.o >guard.log 2>&1 &&
     ! grep -v \"'_load_config_used' is missing\" guard.log"
done
# Each Apple platform refuses another's object: the platform is not macOS for all.
check "ld64.lld refuses a macOS object in an iOS program" bash -c \
  "! ld64.lld-19 -dylib -o mixed.dylib -arch arm64 -platform_version ios 14.0 14.0 tiny-arm64-ios.o arm64-macho-1-1-0.o"
object i386-coff 1 1 0 again.o
check "COFF: the same input gives the same bytes" cmp i386-coff-1-1-0.o again.o

# ---- The header in every standard ------------------------------------------
for case in 1025:1:1 0:0:0 0:1:0; do
  IFS=: read -r file terminator const <<<"$case"
  object x86_64-elf "$file" "$terminator" "$const" "standards-$file-$terminator-$const.o"
  for compiler in gcc clang-19; do
    for standard in c89 c99 c11 c17 c2x; do
      check "header ($file, terminator $terminator) as $standard with $compiler" \
        $compiler -x c -std=$standard $warnings -I "standards-$file-$terminator-$const.o.d" -c "$here/header_twice.c" -o /dev/null
    done
    cxx=g++
    [ "$compiler" = clang-19 ] && cxx=clang++-19
    for standard in c++98 c++03 c++11 c++14 c++17 c++20 c++2b; do
      check "header ($file, terminator $terminator) as $standard with $cxx" \
        $cxx -x c++ -std=$standard $warnings -I "standards-$file-$terminator-$const.o.d" -c "$here/header_twice.c" -o /dev/null
    done
  done
done

# ---- Limits and pipes --------------------------------------------------------
truncate -s 4294967296 huge.bin   # 4 GiB, no disk used
for machine in i386-elf arm-elf x86_64-coff i386-coff arm64-coff; do
  echo "keep" > kept.o
  check "$machine: 4 GiB refused with a clear message" bash -c \
    "'$cli' --object=$machine huge.bin huge.o 2>err.txt; [ \$? -eq 1 ] && grep -Fxq 'hexorin-cli: Source File too large for the object format' err.txt && [ ! -e huge.o ]"
  check "$machine: an existing target is left as it was" bash -c \
    "! '$cli' --object=$machine huge.bin kept.o 2>/dev/null && [ \"\$(cat kept.o)\" = keep ]"
done
# A pipe that brings more than the limit (here an int length variable's
# 2 GiB, of 3 GiB sent) is stopped there, not read to its end. The 2 GiB
# objects are written in memory (/dev/shm) where there is room, so that
# writing them back to a disk does not hold up the tests beside this one.
big=$work
if [ -d /dev/shm ] && [ "$(df -k --output=avail /dev/shm | tail -n 1)" -gt $((5 << 20)) ]; then
  big=$(mktemp -d -p /dev/shm hexorin-objects.XXXXXX)
  trap 'rm -rf "$work" "$big"' EXIT
fi
limited() {
  python3 -c '
import sys
block, sent = bytes(1 << 20), 0
try:
    for _ in range(3072):
        sys.stdout.buffer.write(block)
        sent += len(block)
except BrokenPipeError:
    pass
sys.stderr.write(f"{sent >> 20}\n")
' 2>sent.txt | "$cli" --object=x86_64-elf --length-variable=int - "$big/limited.o" 2>err.txt
  local code=${PIPESTATUS[1]}
  echo "exit code $code, MiB sent $(cat sent.txt)"
  cat err.txt
  [ "$code" -eq 1 ] && [ ! -e "$big/limited.o" ] && [ "$(cat sent.txt)" -lt 2200 ] &&
    grep -Fxq "hexorin-cli: Source File too large for the length variable's type" err.txt
}
check "a pipe past the limit: stopped there, reported, nothing left" limited
# Exactly the limit is taken.
check "a pipe of exactly the limit: taken" bash -c \
  "head -c 2147483647 /dev/zero | '$cli' --object=x86_64-elf --no-terminator --length-variable=int - '$big/exact.o' &&
   readelf -s -W --sym-base=10 '$big/exact.o' | grep -Eq ' 2147483647 OBJECT +GLOBAL +DEFAULT +[0-9]+ Output\$'"
rm -f "$big/exact.o"
"$cli" --object=x86_64-elf data-1023.bin from-file.o
check "a pipe as the source: the same object" bash -c "cat data-1023.bin | '$cli' --object=x86_64-elf - from-pipe.o && cmp from-file.o from-pipe.o"
check "a pipe as the target: the same object" bash -c "'$cli' --object=x86_64-elf data-1023.bin - | cat > to-pipe.o && cmp from-file.o to-pipe.o"
check "a pipe as source and target: refused, nothing written" bash -c \
  "cat data-1023.bin | '$cli' --object=x86_64-elf - - 2>err.txt | cat > both.o; [ \${PIPESTATUS[1]} -eq 1 ] && [ ! -s both.o ] &&
   grep -Fxq 'hexorin-cli: Error Writing Target File: standard output: Illegal seek' err.txt"
check "standard output on a file: the same object" bash -c "'$cli' --object=x86_64-elf data-1023.bin - > to-file.o && cmp from-file.o to-file.o"
echo "earlier text" > appended.o
check "standard output appending to a file: refused, the file as it was" bash -c \
  "! '$cli' --object=x86_64-elf data-1023.bin - >> appended.o 2>err.txt &&
   grep -Fxq 'hexorin-cli: Error Writing Target File: standard output: Illegal seek' err.txt &&
   [ \"\$(cat appended.o)\" = 'earlier text' ]"
# A large source through a pipe: its front is written again once the size is known.
check "a large pipe source links and runs" bash -c \
  "cat data-random.bin | '$cli' --object=x86_64-elf --title Data - big.o && mkdir -p big.d &&
   '$cli' --object-header --title Data data-random.bin big.d/data.h &&
   gcc -I big.d '$here/check_object.c' big.o -o big && ./big data-random.bin 1 0"

# A source whose stated size is not its size (a file under /proc says 0):
# the object's front is written again with the size read.
if [ -r /proc/version ]; then
  cat /proc/version >proc.bin
  mkdir -p proc.d
  "$cli" --object=x86_64-elf --title Data /proc/version proc.o &&
    "$cli" --object-header --title Data proc.bin proc.d/data.h
  check "a /proc file (stated size 0): its whole size in the object" bash -c \
    "gcc -I proc.d '$here/check_object.c' proc.o -o proc && ./proc proc.bin 1 0"
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
