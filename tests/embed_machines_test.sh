#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# hexorin_embed()'s choice of machine, asked of real compilers: small C
# projects configured and built for other machines with Debian's cross
# compilers (run under qemu-user where this machine cannot run them), a
# 32-bit compiler on this 64-bit machine, Apple targets (configured only:
# no SDK here), and a machine without an object format. Each build's
# object must be of the machine the compiler builds for, and the program
# must read its bytes back.
# usage: embed_machines_test.sh SOURCE_DIR HEXORIN_CLI
set -uo pipefail
source_dir=$1
cli=$2
missing=()
for tool in i686-linux-gnu-gcc aarch64-linux-gnu-gcc riscv64-linux-gnu-gcc qemu-aarch64 qemu-riscv64 clang-19 readelf; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "SKIPPED: not installed: ${missing[*]} (tools/install-deps.sh installs them)"
  exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0 failed=0
check() {  # check DESCRIPTION COMMAND...
  if "${@:2}" >"$work/check.log" 2>&1; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: $1"
    head -c 3000 "$work/check.log"
  fi
}

project="$work/project"
mkdir -p "$project"
printf 'bytes from the data file\n' >"$project/data.txt"
cat >"$project/main.c" <<'C'
#include <stdio.h>
#include <string.h>
#include "data.txt.h"
int main(void)
{
    static const char expected[] = "bytes from the data file\n";
    int same = data_txt_Size == sizeof expected && memcmp(data_txt, expected, sizeof expected) == 0;
    puts(same ? "same bytes" : "FAILED");
    return same ? 0 : 1;
}
C
cat >"$project/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.20)
project(Machines C)
include("$source_dir/cmake/HexorinEmbed.cmake")
add_executable(program main.c)
hexorin_embed(program data.txt \${EMBED_OPTIONS})
CMAKE

# toolchain NAME LINES...: a toolchain file of those lines.
toolchain() {
  printf '%s\n' "${@:2}" >"$work/$1.cmake"
  echo "$work/$1.cmake"
}
# builds NAME TOOLCHAIN-FILE [CACHE-ENTRIES...]: configures and builds the project.
builds() {
  local build="$work/build-$1"
  cmake -S "$project" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$2" -DHEXORIN_CLI_EXECUTABLE="$cli" "${@:3}" &&
    cmake --build "$build"
}

# name|toolchain lines (; between them)|the object's machine as readelf names it|runner
elf_cases=(
  "aarch64|set(CMAKE_SYSTEM_NAME Linux);set(CMAKE_SYSTEM_PROCESSOR aarch64);set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc);set(CMAKE_EXE_LINKER_FLAGS -static)|AArch64|qemu-aarch64"
  "riscv64|set(CMAKE_SYSTEM_NAME Linux);set(CMAKE_SYSTEM_PROCESSOR riscv64);set(CMAKE_C_COMPILER riscv64-linux-gnu-gcc);set(CMAKE_EXE_LINKER_FLAGS -static)|RISC-V|qemu-riscv64"
  "i686-cross|set(CMAKE_SYSTEM_NAME Linux);set(CMAKE_SYSTEM_PROCESSOR i686);set(CMAKE_C_COMPILER i686-linux-gnu-gcc);set(CMAKE_EXE_LINKER_FLAGS -static)|Intel 80386|"
  # Not a cross build: the processor is this machine's x86_64, the pointers 4 bytes.
  "32-bit-compiler|set(CMAKE_C_COMPILER i686-linux-gnu-gcc);set(CMAKE_EXE_LINKER_FLAGS -static)|Intel 80386|"
)
for entry in "${elf_cases[@]}"; do
  IFS='|' read -r name lines machine runner <<<"$entry"
  IFS=';' read -r -a toolchain_lines <<<"$lines"
  file=$(toolchain "$name" "${toolchain_lines[@]}")
  if ! builds "$name" "$file" >"$work/$name.log" 2>&1; then
    check "$name: configures and builds" false
    cat "$work/$name.log"
    continue
  fi
  object="$work/build-$name/hexorin-embed/program/data.txt.o"
  check "$name: an object file" test -s "$object"
  check "$name: the object is for $machine" bash -c "readelf -h '$object' | grep -Eq 'Machine: +$machine'"
  check "$name: the program reads its bytes" bash -c "test \"\$($runner '$work/build-$name/program')\" = 'same bytes'"
done

# A machine hexorin-cli writes no object for (MIPS; configured only, no C
# library here): OBJECT stops the configuration, and without it the header
# holds the data.
file=$(toolchain mips "set(CMAKE_SYSTEM_NAME Linux)" "set(CMAKE_SYSTEM_PROCESSOR mips)" \
       "set(CMAKE_C_COMPILER clang-19)" "set(CMAKE_C_COMPILER_TARGET mips-linux-gnu)" \
       "set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)")
check "mips: OBJECT stops the configuration" bash -c \
  "! cmake -S '$project' -B '$work/build-mips-object' -DCMAKE_TOOLCHAIN_FILE='$file' -DHEXORIN_CLI_EXECUTABLE='$cli' \
     -DEMBED_OPTIONS=OBJECT >'$work/mips.log' 2>&1 && grep -q 'writes no object file for this machine' '$work/mips.log'"
check "mips: without OBJECT, a header with the data" bash -c \
  "cmake -S '$project' -B '$work/build-mips' -DCMAKE_TOOLCHAIN_FILE='$file' -DHEXORIN_CLI_EXECUTABLE='$cli' &&
   grep -q -- '--literal' '$work/build-mips/CMakeFiles/program.dir/build.make' &&
   ! grep -q -- '--object=' '$work/build-mips/CMakeFiles/program.dir/build.make'"
# A compiler that says what its processor name does not: x86-64 pointers of
# 4 bytes (x32), RISC-V without hardware floats. Configured only.
for entry in "x32|x86_64|x86_64-linux-gnux32||--object=x32-elf" \
             "riscv64-lp64|riscv64|riscv64-linux-gnu|-march=rv64imac -mabi=lp64|--object=riscv64-lp64-elf" \
             "riscv64-lp64f|riscv64|riscv64-linux-gnu|-march=rv64imafc -mabi=lp64f|--object=riscv64-lp64f-elf"; do
  IFS='|' read -r name processor target flags expected <<<"$entry"
  file=$(toolchain "$name" "set(CMAKE_SYSTEM_NAME Linux)" "set(CMAKE_SYSTEM_PROCESSOR $processor)" \
         "set(CMAKE_C_COMPILER clang-19)" "set(CMAKE_C_COMPILER_TARGET $target)" "set(CMAKE_C_FLAGS_INIT \"$flags\")" \
         "set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)")
  check "$name: $expected" bash -c \
    "cmake -S '$project' -B '$work/build-$name' -DCMAKE_TOOLCHAIN_FILE='$file' -DHEXORIN_CLI_EXECUTABLE='$cli' &&
     grep -q -- '$expected ' '$work/build-$name/CMakeFiles/program.dir/build.make'"
done

# Apple targets: configured (no SDK here to link with), the converter's
# command read from the build files.
apple=$(toolchain apple "set(CMAKE_SYSTEM_NAME Darwin)" "set(CMAKE_C_COMPILER clang-19)" \
        "set(CMAKE_C_COMPILER_TARGET arm64-apple-macos11)" "set(CMAKE_C_COMPILER_WORKS ON)" \
        "set(CMAKE_OSX_SYSROOT /)" "set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)")
for architectures in "arm64|--object=arm64-macho" "x86_64|--object=x86_64-macho" "arm64;x86_64|--literal"; do
  IFS='|' read -r list expected <<<"$architectures"
  build="$work/build-apple-${list/;/-}"
  check "Apple, CMAKE_OSX_ARCHITECTURES $list: $expected" bash -c \
    "cmake -S '$project' -B '$build' -DCMAKE_TOOLCHAIN_FILE='$apple' -DHEXORIN_CLI_EXECUTABLE='$cli' \
       -DCMAKE_OSX_ARCHITECTURES='$list' && grep -rq -- '$expected' '$build/CMakeFiles/program.dir/build.make'"
done

# The other Apple systems: each is its own platform, which linkers refuse to mix.
for entry in "arm64-apple-ios14|arm64-ios" "arm64-apple-ios14-simulator|arm64-ios-simulator" \
             "x86_64-apple-tvos14-simulator|x86_64-tvos-simulator" "arm64-apple-xros1|arm64-xros"; do
  IFS='|' read -r target machine <<<"$entry"
  file=$(toolchain "apple-$machine" "set(CMAKE_SYSTEM_NAME Darwin)" "set(CMAKE_C_COMPILER clang-19)" \
         "set(CMAKE_C_COMPILER_TARGET $target)" "set(CMAKE_C_COMPILER_WORKS ON)" \
         "set(CMAKE_OSX_SYSROOT /)" "set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)")
  check "Apple, $target: --object=$machine" bash -c \
    "cmake -S '$project' -B '$work/build-apple-$machine' -DCMAKE_TOOLCHAIN_FILE='$file' -DHEXORIN_CLI_EXECUTABLE='$cli' &&
     grep -q -- '--object=$machine ' '$work/build-apple-$machine/CMakeFiles/program.dir/build.make'"
done

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
