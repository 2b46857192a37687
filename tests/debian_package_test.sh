#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Debian package as a user gets it: made by the release preset's package
# target (in a folder of its own), unpacked with dpkg-deb (nothing is
# installed on this machine), its program run, a find_package() consumer
# built against it, its manual page rendered and compared with --help, and
# lintian's verdict where lintian is installed.
# usage: debian_package_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0 failed=0
check() {  # check DESCRIPTION COMMAND...
  if "${@:2}"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $1"; fi
}

cmake -S "$source_dir" --preset release -B "$work/build" >"$work/log" 2>&1 &&
  cmake --build "$work/build" --target package -j "$(nproc)" >>"$work/log" 2>&1 || { cat "$work/log"; exit 1; }
version=$(sed -n 's/^project(Hexorin VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
deb="$work/build/hexorin-cli_${version}_$(dpkg --print-architecture).deb"
check "the package is hexorin-cli_<version>_<architecture>.deb" test -f "$deb"

# What it holds, and what dpkg is told.
dpkg-deb -x "$deb" "$work/root"
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
for path in usr/bin/hexorin-cli usr/share/man/man1/hexorin-cli.1.gz usr/share/doc/hexorin-cli/copyright \
            usr/share/doc/hexorin-cli/changelog.gz "usr/lib/$multiarch/cmake/Hexorin/HexorinConfig.cmake" \
            "usr/lib/$multiarch/cmake/Hexorin/HexorinEmbed.cmake"; do
  check "the package holds /$path" test -f "$work/root/$path"
done
field() { dpkg-deb -f "$deb" "$1"; }
check "version $version" test "$(field Version)" = "$version"
check "dependencies computed" bash -c "dpkg-deb -f '$deb' Depends | grep -q '^libc6 (>= '"
check "a summary line and a paragraph" bash -c "[ \$(dpkg-deb -f '$deb' Description | wc -l) -ge 3 ]"
copyright="$work/root/usr/share/doc/hexorin-cli/copyright"
check "the copyright file: machine-readable, the holder, the Expat license in full" bash -c "
  grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' '$copyright' &&
  grep -q '^Copyright: 2026 Norvane' '$copyright' && grep -q '^License: Expat\$' '$copyright' &&
  grep -q 'Permission is hereby granted, free of charge' '$copyright'"

# The program from the package.
cli="$work/root/usr/bin/hexorin-cli"
check "--version" test "$("$cli" --version)" = "hexorin-cli $version"
printf 'Hi\n' >"$work/hi.txt"
check "a conversion" test "$("$cli" --title Hi "$work/hi.txt" -)" = \
  "$(printf 'unsigned char Hi[] =\r\n{\r\n0x48,0x69,0x0A,0x00\r\n};\r\n#define Hi_Size 4')"

# The manual page: no warning from groff, and an entry for every option of --help.
zcat "$work/root/usr/share/man/man1/hexorin-cli.1.gz" >"$work/hexorin-cli.1"
groff -man -ww -Tutf8 "$work/hexorin-cli.1" >"$work/man.txt" 2>"$work/groff.log"
check "the manual page renders without a warning" test ! -s "$work/groff.log"
cat "$work/groff.log"
for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" EXAMPLES; do
  check "the manual page has $section" grep -q "^\.SH $section\$" "$work/hexorin-cli.1"
done
options=$("$cli" --help | sed -n 's/^  \(-h, \)\{0,1\}\(--[a-z-]*\).*/\2/p')
check "--help lists options" test -n "$options"
for option in $options; do
  # .B \-\-name, .BI \-\-name " value", .BR ..., and .B \-\- alone
  pattern="^\\.B[IR]* ${option//-/\\\\-}([^a-z\\\\]|\$)"
  check "the manual page has an entry for $option" grep -qE -- "$pattern" "$work/hexorin-cli.1"
done
check "the manual page names -h" grep -q -- '^\.BR \\-\\-help ", " \\-h$' "$work/hexorin-cli.1"
check "the manual page shows hexorin_embed()" grep -q "hexorin_embed(game" "$work/hexorin-cli.1"

# find_package(Hexorin) and hexorin_embed() from the unpacked package.
mkdir "$work/consumer"
head -c 3000 /dev/urandom >"$work/consumer/data.bin"
cat >"$work/consumer/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.20)
project(PackageConsumer CXX)
find_package(Hexorin REQUIRED)
add_executable(consumer main.cpp)
hexorin_embed(consumer data.bin TITLE Data)
CMAKE
cat >"$work/consumer/main.cpp" <<'CPP'
#include <cstdio>
#include <cstring>
#include "data.bin.h"
int main(int, char** argv)
{
    static unsigned char expected[4096];
    std::FILE* file = std::fopen(argv[1], "rb");
    size_t count = file ? std::fread(expected, 1, sizeof expected, file) : 0;
    bool same = count + 1 == Data_Size && std::memcmp(expected, Data, count) == 0 && Data[count] == 0;
    std::printf(same ? "same bytes\n" : "FAILED\n");
    return same ? 0 : 1;
}
CPP
cmake -S "$work/consumer" -B "$work/consumer/build" -DCMAKE_PREFIX_PATH="$work/root/usr" >"$work/log" 2>&1 &&
  cmake --build "$work/consumer/build" >>"$work/log" 2>&1 || cat "$work/log"
check "a find_package() consumer embeds the file's bytes" \
  test "$("$work/consumer/build/consumer" "$work/consumer/data.bin" 2>&1)" = "same bytes"

if command -v lintian >/dev/null; then
  lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 && ok=yes || ok=no
  check "lintian reports no error or warning" test $ok = yes
  cat "$work/lintian.log"
else
  skipped="lintian is not installed, so the package was not checked by it"
fi
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ] || exit 1
# Reported only when all else passed: CTest takes this line for a skip.
[ -z "${skipped:-}" ] || echo "SKIPPED: $skipped"
