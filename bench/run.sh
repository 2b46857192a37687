#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds a release hexorin-cli and measures it against xxd -i and the
# ceiling of the machine, then the Windows builds of hexorin-cli.exe (32-bit
# and 64-bit) under Wine beside it, and what compilers pay for the headers;
# prints Markdown tables, and the embedding table: a file into a linked
# program through the object file and the other routes, and the rebuild
# after new bytes. About twenty minutes; `bench/run.sh --embedding-only`
# measures just the embedding and the rebuild, `--rebuild-only` the rebuild,
# `--clone-only` the object on file systems that share extents (as root),
# `--bundle-only` folders into objects and programs.
set -euo pipefail
cd "$(dirname "$0")/.."

# xxd, valgrind, GNU time and clang-19 (for #embed) are yardsticks only;
# Hexorin itself needs none.
need=()
command -v clang-19 >/dev/null || need+=(clang-19)
[ -x /usr/bin/time ] || need+=(time)
command -v xxd >/dev/null || need+=(xxd)
command -v valgrind >/dev/null || need+=(valgrind)
if [ ${#need[@]} -gt 0 ]; then
  apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${need[@]}"
fi
bash tools/install-deps.sh
for preset in release win32 win64; do
  cmake --preset $preset >/dev/null
  cmake --build --preset $preset -j "$(nproc)" --target hexorin-cli >/dev/null
done

# The Windows builds run under Wine, with its server kept up so that each
# run's start-up is that of a program, not of Wine.
windows=()
for build in win32 win64; do
  bits=${build#win}
  windows+=("hexorin-cli.exe $bits-bit" "$PWD/build/$build/wine-run.sh" "$PWD/build/$build/hexorin-cli.exe")
done
export WINEPREFIX=$PWD/build/wineprefix
build/win64/wine-run.sh cmd /c exit 0 >/dev/null 2>&1  # makes the prefix if it is new
/usr/lib/wine/wineserver -k 2>/dev/null || true
/usr/lib/wine/wineserver -p

work=$(mktemp -d)
trap 'rm -rf "$work"; /usr/lib/wine/wineserver -k 2>/dev/null' EXIT
if [ "${1:-}" = --embedding-only ] || [ "${1:-}" = --rebuild-only ] || [ "${1:-}" = --clone-only ] ||
   [ "${1:-}" = --bundle-only ]; then
  python3 bench/bench.py build/release/hexorin-cli "$work" "$1"
else
  python3 bench/bench.py build/release/hexorin-cli "$work" "${windows[@]}"
fi
