#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds examples/embed the three ways a project gets hexorin_embed(): from
# this source tree, from an installed package, and by FetchContent of a git
# repository (a local one holding this tree, as there is no network); then
# changes one data file and checks that the next build embeds it again and
# only it, and that a build with nothing changed does nothing. Last, the
# calls that configuring must refuse.
# usage: embed_example_test.sh SOURCE_DIR BUILD_DIR_TO_INSTALL
set -euo pipefail
source_dir=$1
installed_build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0 failed=0
check() {  # check DESCRIPTION COMMAND...
  if "${@:2}"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $1"; fi
}
expected_line() {  # what the example prints for its data file
  python3 - "$1" <<'PY'
import sys
data = open(sys.argv[1], "rb").read() + b"\0"
checksum = 2166136261
for byte in data:
    checksum = ((checksum ^ byte) * 16777619) & 0xFFFFFFFF
print(f"hello-world.txt: {len(data)} bytes with the terminator, checksum {checksum:08x}")
PY
}

cmake --install "$installed_build" --prefix "$work/prefix" >/dev/null
# The tree as it is now, committed to a repository of its own.
mkdir "$work/repository"
git -C "$source_dir" ls-files -z --cached --others --exclude-standard |
  (cd "$source_dir" && xargs -0 cp --parents -t "$work/repository" 2>/dev/null || true)
git -C "$work/repository" init -q
git -C "$work/repository" add -A
git -C "$work/repository" -c user.name=test -c user.email=test@localhost commit -qm "the tree under test"

for way in source-tree installed fetch-content; do
  echo "== $way"
  cp -r "$source_dir/examples/embed" "$work/$way"
  case $way in
    source-tree) configure=(-DHEXORIN_SOURCE_DIR="$source_dir") ;;
    installed) configure=(-DCMAKE_PREFIX_PATH="$work/prefix") ;;
    fetch-content) configure=(-DHEXORIN_GIT_REPOSITORY="file://$work/repository"
                              -DHEXORIN_GIT_TAG="$(git -C "$work/repository" rev-parse HEAD)") ;;
  esac
  cmake -S "$work/$way" -B "$work/$way/build" "${configure[@]}" >/dev/null
  cmake --build "$work/$way/build" >"$work/log" 2>&1
  program="$work/$way/build/show_embedded"
  check "$way: first build embeds" grep -q "Embedding hello-world.txt as hello_world_txt" "$work/log"
  check "$way: prints the embedded file" test "$("$program" | head -n 1)" = "$(expected_line "$work/$way/hello-world.txt")"

  cmake --build "$work/$way/build" >"$work/log" 2>&1
  check "$way: nothing changed, nothing rebuilt" bash -c "! grep -Eq 'Embedding|Building|Linking' '$work/log'"

  sleep 1  # a newer modification time than the header's, on any file system
  printf 'A second line, added later.\n' >>"$work/$way/hello-world.txt"
  cmake --build "$work/$way/build" >"$work/log" 2>&1
  check "$way: a changed file is embedded again" grep -q "Embedding hello-world.txt" "$work/log"
  check "$way: the other file is not" bash -c "! grep -q 'Embedding notice.txt' '$work/log'"
  check "$way: prints the new data" test "$("$program" | head -n 1)" = "$(expected_line "$work/$way/hello-world.txt")"
done
# Calls that must stop the configuration, with what they say.
refused() {  # refused DESCRIPTION EXPECTED-MESSAGE ARGUMENTS...
  local project="$work/refused"
  rm -rf "$project" && mkdir "$project" && touch "$project/a.txt" "$project/b.txt" "$project/main.cpp"
  printf 'cmake_minimum_required(VERSION 3.20)\nproject(Refused CXX)\nadd_subdirectory("%s" hexorin)\nadd_executable(program main.cpp)\nhexorin_embed(program %s)\n' \
    "$source_dir" "${*:3}" > "$project/CMakeLists.txt"
  check "$1" bash -c "! cmake -S '$project' -B '$project/build' > '$work/log' 2>&1 && grep -q '$2' '$work/log'"
}
refused "TITLE with two files" "TITLE and OUTPUT name one file" a.txt b.txt TITLE Both
refused "OUTPUT with two files" "TITLE and OUTPUT name one file" a.txt b.txt OUTPUT both.h
refused "CONST with ASM" "CONST and STATIC belong to the C header" a.txt ASM CONST
refused "LITERAL with ASM" "LITERAL and LIST are ways of writing the C header" a.txt ASM LITERAL
refused "LITERAL with LIST" "choose one of LITERAL and LIST" a.txt LITERAL LIST
refused "no file" "no file to embed" TITLE Nothing
refused "STATIC with ASM" "CONST and STATIC belong to the C header" a.txt ASM STATIC
refused "OBJECT with LIST" "choose one of OBJECT, ASM, LITERAL and LIST" a.txt OBJECT LIST
refused "OBJECT with ASM" "choose one of OBJECT, ASM, LITERAL and LIST" a.txt OBJECT ASM
refused "OBJECT with a title that is no identifier" "the TITLE must be a C identifier" a.txt OBJECT TITLE my-data

# The form each call chooses, read from the header it writes, in a small
# project built against the installed package. The converter is a copy of
# the installed one, named by HEXORIN_CLI_EXECUTABLE, so that it can change.
choices="$work/choices"
mkdir -p "$choices/other"
printf 'some data\n' >"$choices/data.txt"
printf 'int main() { return 0; }\n' >"$choices/main.cpp"
# The object's header declares the whole size: sizeof is the size, also
# without the terminator, and the bytes are the file's.
cat >"$choices/sized.cpp" <<'CPP'
#include <cstdio>
#include <cstring>
#include "data.h"
static_assert(sizeof data_txt == data_txt_Size, "sizeof is the size");
int main() { return std::memcmp(data_txt, "some data\n", data_txt_Size) == 0 && data_txt_Size == 10 ? 0 : 1; }
CPP
printf 'int other(void) { return 0; }\n' >"$choices/other/other.c"
# Another directory enables C, as GoogleTest's own project() does: the
# compilers of this directory still decide.
printf 'project(Other C)\nadd_library(other other.c)\n' >"$choices/other/CMakeLists.txt"
cp "$work/prefix/bin/hexorin-cli" "$work/converter"
cat >"$choices/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.20)
project(Choices CXX)
find_package(Hexorin REQUIRED)
add_subdirectory(other)
add_executable(chosen main.cpp)
hexorin_embed(chosen data.txt OUTPUT headers/chosen/data.h)
add_executable(sized sized.cpp)
hexorin_embed(sized data.txt NO_TERMINATOR CONST OUTPUT headers/sized/data.h)
add_executable(asked main.cpp)
hexorin_embed(asked data.txt OBJECT OUTPUT headers/asked/data.h)
# A title that is no C identifier cannot be an object's symbol: the header
# then holds the data, in the form the compilers take best.
add_executable(text main.cpp)
hexorin_embed(text data.txt TITLE "data txt" OUTPUT headers/text/data.h)
add_executable(list main.cpp)
hexorin_embed(list data.txt LIST OUTPUT headers/list/data.h)
add_executable(literal main.cpp)
hexorin_embed(literal data.txt LITERAL OUTPUT headers/literal/data.h)
CMAKE
cmake -S "$choices" -B "$choices/build" -DCMAKE_PREFIX_PATH="$work/prefix" \
      -DHEXORIN_CLI_EXECUTABLE="$work/converter" >/dev/null
cmake --build "$choices/build" >"$work/log" 2>&1 || { cat "$work/log"; false; }
literal_form='^"some data\\n"'
check "x86-64 Linux: an object file by default" test -s "$choices/build/headers/chosen/data.o"
check "the object's header declares the size" grep -q '^extern unsigned char data_txt\[11\];' "$choices/build/headers/chosen/data.h"
check "OBJECT: an object file" test -s "$choices/build/headers/asked/data.o"
check "the object without terminator: sizeof is the size, and the bytes are the file's" "$choices/build/sized"
# The same project with Ninja.
cmake -S "$choices" -B "$choices/ninja" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix" \
      -DHEXORIN_CLI_EXECUTABLE="$work/converter" >/dev/null
check "Ninja builds it" bash -c "cmake --build '$choices/ninja' >'$work/ninja.log' 2>&1 || { cat '$work/ninja.log'; false; }"
check "Ninja: the object program runs" "$choices/ninja/sized"
check "GCC, with C enabled elsewhere: string literals" grep -q "$literal_form" "$choices/build/headers/text/data.h"
check "LIST with GCC: the list of numbers" grep -q '^0x73,0x6F,0x6D,0x65' "$choices/build/headers/list/data.h"
check "LIST with GCC: no literal" bash -c "! grep -q '\"' '$choices/build/headers/list/data.h'"
check "LITERAL: string literals" grep -q "$literal_form" "$choices/build/headers/literal/data.h"
# A new converter makes every header again.
sleep 1
touch "$work/converter"
cmake --build "$choices/build" >"$work/log" 2>&1 || { cat "$work/log"; false; }
check "a changed converter makes the headers again" test "$(grep -c 'Embedding data.txt' "$work/log")" -eq 6

# A project written for xxd -i: its sources declare xxd's names (the file's
# path made an identifier, and an unsigned int NAME_len without a
# terminator) and include the headers by the names its custom command gave
# them. One call replaces that command, with no glue, in every form.
xxd_project="$work/xxd"
mkdir -p "$xxd_project/library"
printf 'builtin(true).\n' >"$xxd_project/library/builtins.pl"
head -c 3000 /dev/urandom >"$xxd_project/library/lists.pl"
cat >"$xxd_project/data.c" <<'C'
#include "builtins.pl.h"
#include "lists.pl.h"
C
cat >"$xxd_project/main.c" <<'C'
#include <stdio.h>
#include <string.h>
extern unsigned char library_builtins_pl[];
extern unsigned int library_builtins_pl_len;
extern unsigned char library_lists_pl[];
extern unsigned int library_lists_pl_len;
static int same(const char* path, const unsigned char* data, const unsigned int* length)
{
    static unsigned char expected[4096];
    FILE* file = fopen(path, "rb");
    size_t count = file ? fread(expected, 1, sizeof expected, file) : 0;
    if (file)
        fclose(file);
    return file && *length == count && memcmp(expected, data, count) == 0;
}
int main(void)
{
    int ok = same("library/builtins.pl", library_builtins_pl, &library_builtins_pl_len) &&
             same("library/lists.pl", library_lists_pl, &library_lists_pl_len);
    printf(ok ? "same bytes and lengths\n" : "FAILED\n");
    return ok ? 0 : 1;
}
C
cat >"$xxd_project/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.20)
project(Interp C)
find_package(Hexorin REQUIRED)
set(library_files library/builtins.pl library/lists.pl)
add_executable(interp main.c data.c)
hexorin_embed(interp ${library_files} PREFIX library_ NO_TERMINATOR LENGTH_VARIABLE "unsigned int" ${FORM})
CMAKE
for form in "" LITERAL LIST; do
  build="$xxd_project/build-${form:-default}"
  cmake -S "$xxd_project" -B "$build" -DCMAKE_PREFIX_PATH="$work/prefix" -DFORM="$form" >"$work/log" 2>&1 &&
    cmake --build "$build" >>"$work/log" 2>&1 || cat "$work/log"
  check "xxd -i's names with one call (${form:-the default form}): same bytes and lengths" \
    bash -c "cd '$xxd_project' && test \"\$('$build/interp')\" = 'same bytes and lengths'"
done
check "the default form for xxd -i's names is the object" test -s "$xxd_project/build-default/hexorin-embed/interp/lists.pl.o"
refused "PREFIX with TITLE" "TITLE or PREFIX, not both" a.txt PREFIX p_ TITLE t
refused "LENGTH_VARIABLE of an unknown type" "unknown LENGTH_VARIABLE type short" a.txt LENGTH_VARIABLE short
refused "LENGTH_VARIABLE with ASM" "LENGTH_VARIABLE belongs to the C header" a.txt ASM LENGTH_VARIABLE int

test -x "$work/prefix/bin/hexorin-cli" && passed=$((passed + 1)) || { failed=$((failed + 1)); echo "FAILED: hexorin-cli installed"; }
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
