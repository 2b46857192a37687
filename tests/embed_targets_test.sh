#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# hexorin_embed() into every kind of target, built for real with Makefiles
# and Ninja: two static libraries that embed files of one name (the link
# must fail and name the symbol, or, with STATIC, each library keeps its own
# bytes), a shared library, an object library, an interface library, one
# file embedded into two targets of a folder in two forms; and a data file
# whose bytes change but not its size, which must relink the program and
# recompile nothing.
# usage: embed_targets_test.sh SOURCE_DIR HEXORIN_CLI
set -uo pipefail
source_dir=$1
cli=$2
command -v ninja >/dev/null || { echo "SKIPPED: ninja is not installed (tools/install-deps.sh installs it)"; exit 0; }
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
mkdir -p "$project/a" "$project/b"
printf '{"library": "a"}\n' >"$project/a/config.json"
printf '{"library": "b", "longer": true}\n' >"$project/b/config.json"
printf 'the program'"'"'s own bytes\n' >"$project/data.txt"
for library in a b; do
  cat >"$project/$library/$library.c" <<C
#include "config.json.h"
const unsigned char* ${library}_config(void) { return config_json; }
C
done
cat >"$project/two.c" <<'C'
#include <stdio.h>
const unsigned char* a_config(void);
const unsigned char* b_config(void);
int main(void)
{
    printf("%s%s", (const char*)a_config(), (const char*)b_config());
    return 0;
}
C
cat >"$project/data.c" <<'C'
#include <stdio.h>
#include "data.txt.h"
int main(void)
{
    printf("%s", (const char*)data_txt);
    return 0;
}
C
cat >"$project/bytes.c" <<'C'
#include "data.txt.h"
const unsigned char* bytes(void) { return data_txt; }
C
cat >"$project/reader.c" <<'C'
#include <stdio.h>
const unsigned char* bytes(void);
int main(void)
{
    printf("%s", (const char*)bytes());
    return 0;
}
C
cat >"$project/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.20)
project(Targets C)
include("$source_dir/cmake/HexorinEmbed.cmake")
if(CASE STREQUAL "static-libraries")
  add_library(a STATIC a/a.c)
  hexorin_embed(a a/config.json \${OPTIONS})
  add_library(b STATIC b/b.c)
  hexorin_embed(b b/config.json \${OPTIONS})
  add_executable(program two.c)
  target_link_libraries(program a b)
elseif(CASE STREQUAL "into-a-shared-library")
  add_library(a STATIC a/a.c)
  hexorin_embed(a a/config.json)
  add_library(b STATIC b/b.c)
  hexorin_embed(b b/config.json)
  add_library(both SHARED two.c)
  target_link_libraries(both PRIVATE a b)
elseif(CASE STREQUAL "shared-library")
  add_library(a SHARED a/a.c)
  hexorin_embed(a a/config.json)
  add_library(b STATIC b/b.c)
  hexorin_embed(b b/config.json)
  add_executable(program two.c)
  target_link_libraries(program a b)
elseif(CASE STREQUAL "object-library")
  add_library(data OBJECT bytes.c)
  hexorin_embed(data data.txt)
  add_executable(program reader.c)
  target_link_libraries(program data)
elseif(CASE STREQUAL "interface-library")
  add_library(data INTERFACE)
  hexorin_embed(data data.txt a/config.json)
  add_executable(program data.c)
  target_link_libraries(program data)
elseif(CASE STREQUAL "two-forms")
  add_executable(program data.c)
  hexorin_embed(program data.txt)
  add_executable(literal data.c)
  hexorin_embed(literal data.txt LITERAL)
endif()
CMAKE
expected_two=$(cat "$project/a/config.json" "$project/b/config.json")
expected_data=$(cat "$project/data.txt")

# builds NAME CASE [OPTIONS]: configures and builds the case in a folder
# of its own, its output in NAME.log.
builds() {
  { cmake -S "$project" -B "$work/$1" -DHEXORIN_CLI_EXECUTABLE="$cli" -DCASE="$2" -DOPTIONS="${3:-}" &&
      cmake --build "$work/$1"; } >"$work/$1.log" 2>&1
}
# refused NAME: the build failed, naming the symbol that two libraries define.
refused() {
  ! builds "$@" && grep -q 'multiple definition of .config_json' "$work/$1.log"
}
check "two static libraries, one name: the link fails, naming the symbol" refused static static-libraries
check "two static libraries in a shared one: the link fails, naming the symbol" refused shared-two into-a-shared-library
builds static-own static-libraries STATIC
check "two static libraries with STATIC: each its own bytes" test "$("$work/static-own/program")" = "$expected_two"
builds shared shared-library
check "a shared and a static library: each its own bytes" test "$("$work/shared/program")" = "$expected_two"
for case in object-library interface-library two-forms; do
  builds $case $case || cat "$work/$case.log"
  check "$case: builds and reads its bytes" test "$("$work/$case/program")" = "$expected_data"
done
check "two forms of one file: the other one reads its bytes too" test "$("$work/two-forms/literal")" = "$expected_data"

# New bytes of the same size: one conversion and one link, no compile.
for generator in "Unix Makefiles" Ninja; do
  build="$work/relink-${generator// /-}"
  cmake -S "$project" -B "$build" -G "$generator" -DHEXORIN_CLI_EXECUTABLE="$cli" -DCASE=object-library >/dev/null &&
    cmake --build "$build" >/dev/null 2>&1
  sleep 1
  printf 'THE PROGRAM'"'"'S OWN BYTES\n' >"$project/data.txt"
  cmake --build "$build" >"$work/relink.log" 2>&1
  check "$generator: new bytes of the same size are converted" grep -q "Embedding data.txt" "$work/relink.log"
  check "$generator: and linked" grep -q "Linking C executable" "$work/relink.log"
  check "$generator: and nothing is compiled" bash -c "! grep -q 'Building C object' '$work/relink.log'"
  check "$generator: the program reads the new bytes" test "$("$build/program")" = "THE PROGRAM'S OWN BYTES"
  printf '%s\n' "$expected_data" >"$project/data.txt"
done

# Ninja Multi-Config with hexorin-cli built in the same tree, once for each
# configuration: switching back to a configuration converts and links
# nothing again.
multi="$work/multi"
mkdir -p "$multi"
cp "$project/data.txt" "$project/data.c" "$multi/"
cat >"$multi/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.20)
project(Multi C)
add_subdirectory("$source_dir" hexorin)
add_executable(program data.c)
hexorin_embed(program data.txt)
CMAKE
cmake -S "$multi" -B "$multi/build" -G "Ninja Multi-Config" >/dev/null 2>&1
for config in Debug Release; do
  cmake --build "$multi/build" --config $config >"$work/multi-$config.log" 2>&1 || cat "$work/multi-$config.log"
  check "Ninja Multi-Config, $config: converts" grep -q "Embedding data.txt" "$work/multi-$config.log"
done
cmake --build "$multi/build" --config Debug >"$work/multi-again.log" 2>&1
check "Ninja Multi-Config, Debug again: converts and links nothing" bash -c \
  "! grep -Eq 'Embedding|Linking' '$work/multi-again.log'"
for config in Debug Release; do
  check "Ninja Multi-Config, $config: the program reads its bytes" test "$("$multi/build/$config/program")" = "$expected_data"
done

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
