#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Hexorin from build systems other than CMake.
# - hexorin-cli --machine-of asked of real compilers, native and cross: the
#   machine each names is the one its linker takes (the program links, and
#   runs here or under qemu-user), or none where there is no object.
# - --if-changed: a target keeps its time when the bytes are the same.
# - examples/make and examples/meson, built as a user builds them (natively,
#   with the data in headers, and cross for AArch64, run under qemu-user):
#   the program gives back every embedded byte; a second build does nothing;
#   new bytes of the same size convert and link and compile nothing; a file
#   added to or removed from the bundled folder is seen by the next build.
# usage: build_systems_test.sh SOURCE_DIR HEXORIN_CLI
set -uo pipefail
source_dir=$1
cli=$2
missing=()
for tool in make meson ninja aarch64-linux-gnu-gcc arm-linux-gnueabihf-gcc riscv64-linux-gnu-gcc i686-linux-gnu-gcc \
            i686-w64-mingw32-gcc x86_64-w64-mingw32-gcc clang-19 qemu-aarch64 qemu-arm qemu-riscv64; do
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
# A hexorin-cli on PATH, as the examples find it.
mkdir -p "$work/bin"
ln -s "$(realpath "$cli")" "$work/bin/hexorin-cli"
export PATH="$work/bin:$PATH"

# --- --machine-of ----------------------------------------------------------
printf 'h' >"$work/byte"
cat >"$work/reads.c" <<'C'
extern const unsigned char data[];
int main(void) { return data[0] == 'h' ? 42 : 1; }
C
# compiler and flags|machine|how the linked program runs ("-": links only)
machine_cases=(
  "cc|x86_64-elf|"
  "cc -m32|i386-elf|-"
  "cc -mx32|x32-elf|-"
  "cc -flto|x86_64-elf|"
  "i686-linux-gnu-gcc -static|i386-elf|"
  "aarch64-linux-gnu-gcc -static|aarch64-elf|qemu-aarch64"
  "arm-linux-gnueabihf-gcc -static|arm-elf|qemu-arm"
  "riscv64-linux-gnu-gcc -static|riscv64-elf|qemu-riscv64"
  "riscv64-linux-gnu-gcc -march=rv64imafc -mabi=lp64f|riscv64-lp64f-elf|-"
  "i686-w64-mingw32-gcc|i386-coff|-"
  "x86_64-w64-mingw32-gcc|x86_64-coff|-"
  "clang-19 --target=x86_64-pc-windows-msvc|x86_64-coff|-"
  "clang-19 --target=aarch64-pc-windows-msvc|arm64-coff|-"
  "clang-19 --target=arm64-apple-macos11|arm64-macho|-"
  "clang-19 --target=x86_64-apple-ios14-simulator|x86_64-ios-simulator|-"
  "clang-19 --target=arm64-apple-ios14|arm64-ios|-"
  "clang-19 --target=mips-linux-gnu|none|-"
  "clang-19 --target=powerpc64le-linux-gnu|none|-"
)
for entry in "${machine_cases[@]}"; do
  IFS='|' read -r compiler expected runner <<<"$entry"
  read -r -a command <<<"$compiler"
  answer=$(hexorin-cli --machine-of -- "${command[@]}" 2>"$work/stderr")
  check "--machine-of $compiler: $expected (said $answer)" test "$answer" = "$expected"
  # The linker takes the object: a program links, and runs where it can.
  if [ "$expected" != none ] && [ "$runner" != - ]; then
    name=${compiler//[^a-z0-9]/_}
    check "$compiler: a program links the $expected object and reads its byte" bash -c "
      hexorin-cli --object=$expected --const --title data '$work/byte' '$work/$name.o' &&
      $compiler -o '$work/$name' '$work/reads.c' '$work/$name.o' &&
      { $runner '$work/$name'; test \$? -eq 42; }"
  fi
done
check "--machine-of: a compiler that is not there, exit 1" bash -c \
  "hexorin-cli --machine-of -- no-such-compiler-here 2>'$work/said'; test \$? -eq 1 &&
   grep -q 'cannot run the compiler: no-such-compiler-here: No such file or directory' '$work/said'"
check "--machine-of: a compiler that fails on the flags" bash -c \
  "hexorin-cli --machine-of -- cc -Wnonsense-flag -Werror 2>&1 >/dev/null | grep -q 'the compiler failed on the probe: cc (exit status 1)'"
check "--machine-of: a program that is no compiler" bash -c \
  "hexorin-cli --machine-of -- true 2>&1 >/dev/null | grep -q \"the compiler's output names no machine: true\""
check "--machine-of: a compiler killed by a signal, said as a shell says it" bash -c \
  "hexorin-cli --machine-of -- sh -c 'kill -KILL \$\$' 2>&1 >/dev/null | grep -q 'the compiler failed on the probe: sh (exit status 137)'"
check "--machine-of: no compiler given" bash -c "hexorin-cli --machine-of --; test \$? -eq 2"
check "--machine-of: only first" bash -c "hexorin-cli --c --machine-of cc; test \$? -eq 2"
check "--machine-of: a header brought in by a flag comes before the answer" bash -c \
  "test \"\$(hexorin-cli --machine-of -- cc -include stdio.h -include stdlib.h)\" = x86_64-elf"
check "--machine-of: nothing left in TMPDIR" bash -c \
  "mkdir '$work/tmp' && TMPDIR='$work/tmp' hexorin-cli --machine-of -- cc >/dev/null && test -z \"\$(ls -A '$work/tmp')\""

# --- --if-changed ----------------------------------------------------------
mkdir -p "$work/if-changed/site"
cd "$work/if-changed"
printf 'five!' >data
printf 'a' >site/a
stamp() { stat -c %Y.%y "$1"; }
for form in "--object-header" "--c" "--bundle --object-header" "--bundle --object"; do
  source=data
  [[ $form == --bundle* ]] && source=site
  read -r -a options <<<"$form"
  rm -f out
  hexorin-cli "${options[@]}" --if-changed --title t "$source" out
  touch -d '2001-01-01' out
  before=$(stamp out)
  hexorin-cli "${options[@]}" --title t "$source" expected
  check "$form --if-changed: the same bytes keep the target's time" bash -c \
    "hexorin-cli ${form} --if-changed --title t $source out && test '$(stamp out)' = \"\$(stat -c %Y.%y out)\" &&
     cmp out expected && test ! -e out.hexorin-new"
  check "$form --if-changed: other bytes are written" bash -c \
    "hexorin-cli ${form} --if-changed --title other $source out && test '$before' != \"\$(stat -c %Y.%y out)\" &&
     hexorin-cli ${form} --title other $source expected && cmp out expected && test ! -e out.hexorin-new"
done
check "--if-changed: a failed run leaves the target as it was" bash -c \
  "cp expected kept && ! hexorin-cli --bundle --object --if-changed --title other missing out 2>/dev/null &&
   cmp out kept && test ! -e out.hexorin-new"
check "--if-changed with --depfile is refused" bash -c \
  "hexorin-cli --bundle --if-changed --depfile=x.d site out; test \$? -eq 2"
check "--if-changed to standard output is refused" bash -c "hexorin-cli --if-changed data -; test \$? -eq 2"
# A bundle's dependency file: the rule, then an empty rule for every file
# and folder read, each once, and nothing else.
mkdir -p deps/sub && printf 'a' >deps/a && printf 'b' >"deps/sub/b c"
hexorin-cli --bundle --title t --depfile=deps.d deps deps.h
printf '%s\n' 'deps.h: \' '  deps/a \' '  deps/sub/b\ c \' '  deps \' '  deps/sub' \
  'deps/a:' 'deps/sub/b\ c:' 'deps:' 'deps/sub:' >deps.expected
check "--depfile: the rule and an empty rule for each file and folder" cmp deps.d deps.expected
cd "$work"

# --- the examples ----------------------------------------------------------
# gives PROGRAM FOLDER [RUNNER...]: the program prints hello.txt and every
# file of site/ byte for byte, and lists exactly site/'s files.
gives() {
  local program=$1 folder=$2
  shift 2
  "$@" "$program" | cmp - "$folder/hello.txt" || return 1
  (cd "$folder/site" && find . -type f | sed 's|^\./||' | LC_ALL=C sort) >"$work/expected-list"
  "$@" "$program" --list | cmp - "$work/expected-list" || return 1
  while read -r path; do "$@" "$program" "$path" | cmp - "$folder/site/$path" || return 1; done <"$work/expected-list"
}
# The build's commands, in $work/build.log, must be of these kinds only:
# compiles NO: no compile of main.c; converts: hexorin-cli ran.
compiles_main() { grep -E -- "-c (\.\./)?main\.c" "$work/build.log"; }
# rebuilds NAME BUILD-COMMAND PROGRAM FOLDER NOTHING-SAID [RUNNER...]: the
# whole cycle of edits, each followed by a build and a look at what ran.
rebuilds() {
  local name=$1 build=$2 program=$3 folder=$4 nothing=$5
  shift 5
  check "$name: builds" bash -c "$build"
  check "$name: the program gives back every byte" gives "$program" "$folder" "$@"
  check "$name: a second build does nothing" bash -c "$build | tee '$work/build.log' | grep -q '$nothing'"
  sleep 1  # a new time stamp for the edits
  sed -i 's/embedded\./embedded!/' "$folder/hello.txt"
  $build >"$work/build.log" 2>&1
  check "$name: new bytes of the same size: converted" grep -q hexorin-cli "$work/build.log"
  if grep -q -- "--object=" "$work/build.log"; then
    check "$name: new bytes of the same size: nothing compiled" bash -c "! compiles_main"
  fi
  check "$name: after an edit, the new bytes" gives "$program" "$folder" "$@"
  check "$name: after an edit, a build does nothing" bash -c "$build | grep -q '$nothing'"
  # Written in place: the folder's time stays, only the file tells.
  printf 'body { margin: 0; }\n' >"$folder/site/css/style.css"
  check "$name: a bundled file edited in place gives its new bytes" bash -c "$build && gives '$program' '$folder' $*"
  mkdir -p "$folder/site/img"
  printf 'added\n' >"$folder/site/img/new.txt"
  check "$name: a file added to a subfolder is embedded" bash -c "$build && gives '$program' '$folder' $*"
  printf 'added too\n' >"$folder/site/top.txt"
  check "$name: a file added to the folder is embedded" bash -c "$build && gives '$program' '$folder' $*"
  rm "$folder/site/img/new.txt"
  rmdir "$folder/site/img"
  check "$name: a file and its folder removed are gone" bash -c "$build && gives '$program' '$folder' $*"
  check "$name: then a build does nothing" bash -c "$build | grep -q '$nothing'"
}
export -f gives compiles_main
export work

cp -r "$source_dir/examples/make" "$work/make"
rebuilds "make" "make -C $work/make" "$work/make/build/embed_example" "$work/make" "is up to date"
check "make: objects for this machine" test -s "$work/make/build/site.o"
cp -r "$source_dir/examples/make" "$work/make-headers"
rebuilds "make, headers" "make -C $work/make-headers HEXORIN_MACHINE=none" "$work/make-headers/build/embed_example" \
  "$work/make-headers" "is up to date"
check "make, headers: no object" test ! -e "$work/make-headers/build/site.o"
cp -r "$source_dir/examples/make" "$work/make-aarch64"
rebuilds "make, AArch64" "make -C $work/make-aarch64 CC=aarch64-linux-gnu-gcc LDFLAGS=-static" \
  "$work/make-aarch64/build/embed_example" "$work/make-aarch64" "is up to date" qemu-aarch64
check "make, AArch64: the bundle's object is for AArch64" bash -c \
  "readelf -h '$work/make-aarch64/build/site.o' | grep -q AArch64"

cp -r "$source_dir/examples/meson" "$work/meson"
check "meson: configures" meson setup "$work/meson/build" "$work/meson"
rebuilds "meson" "ninja -C $work/meson/build -v" "$work/meson/build/embed_example" "$work/meson" "no work to do"
check "meson: objects for this machine" test -s "$work/meson/build/site.o"
cp -r "$source_dir/examples/meson" "$work/meson-headers"
check "meson, headers: configures" meson setup "$work/meson-headers/build" "$work/meson-headers" -Dembed_objects=disabled
rebuilds "meson, headers" "ninja -C $work/meson-headers/build -v" "$work/meson-headers/build/embed_example" \
  "$work/meson-headers" "no work to do"
check "meson, headers: no object" test ! -e "$work/meson-headers/build/site.o"
cp -r "$source_dir/examples/meson" "$work/meson-aarch64"
check "meson, AArch64: configures with the cross file" meson setup "$work/meson-aarch64/build" "$work/meson-aarch64" \
  --cross-file "$work/meson-aarch64/aarch64-linux-gnu.ini"
rebuilds "meson, AArch64" "ninja -C $work/meson-aarch64/build -v" "$work/meson-aarch64/build/embed_example" \
  "$work/meson-aarch64" "no work to do" qemu-aarch64 -L /usr/aarch64-linux-gnu
check "meson, AArch64: the bundle's object is for AArch64" bash -c \
  "readelf -h '$work/meson-aarch64/build/site.o' | grep -q AArch64"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
