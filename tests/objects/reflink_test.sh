#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# On a file system that shares extents (XFS with reflink, made here on a
# loop device), the object's data is cloned from the source, not copied:
# its data extents are the source's own, and every byte is the source's.
# For an ELF, a COFF and a Mach-O machine, with and without the terminator,
# --const and not; and a bundle's large files likewise. Needs root (mount) and mkfs.xfs; says SKIPPED otherwise.
# usage: reflink_test.sh HEXORIN_CLI
set -uo pipefail
cli=$1
command -v mkfs.xfs >/dev/null || { echo "SKIPPED: mkfs.xfs is not installed (tools/install-deps.sh installs it)"; exit 0; }
command -v filefrag >/dev/null || { echo "SKIPPED: filefrag is not installed"; exit 0; }
work=$(mktemp -d)
mount="$work/xfs"
trap 'umount "$mount" 2>/dev/null; rm -rf "$work"' EXIT
truncate -s 512M "$work/xfs.img"
mkdir "$mount"
if ! mkfs.xfs -q -m reflink=1 "$work/xfs.img" >"$work/mkfs.log" 2>&1 ||
   ! mount -o loop "$work/xfs.img" "$mount" >"$work/mount.log" 2>&1; then
  echo "SKIPPED: cannot make and mount an XFS file system on a loop device here (needs root and loop devices):" \
       "$(cat "$work/mkfs.log" "$work/mount.log" | tr '\n' ' ')"
  exit 0
fi
passed=0 failed=0
check() {  # check DESCRIPTION COMMAND...
  if "${@:2}" >"$work/check.log" 2>&1; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $1"; head -c 2000 "$work/check.log"; fi
}
size=$((64 << 20))
head -c "$size" /dev/urandom >"$mount/source.bin"
blocks=$((size / 4096))
for machine in x86_64-elf x86_64-coff arm64-macho; do
  for options in "" "--no-terminator" "--const" "--const --no-terminator"; do
    name="$machine${options// /}"
    object="$mount/$name.o"
    check "$name: written" "$cli" --object=$machine $options --title Data "$mount/source.bin" "$object"
    filefrag -v "$object" >"$work/extents.txt"
    check "$name: every block of the data shared with the source" bash -c \
      "awk '/shared/ { split(\$0, f, \":\"); n = f[4] + 0; sum += n } END { exit !(sum >= $blocks) }' '$work/extents.txt' ||
       { cat '$work/extents.txt'; false; }"
    check "$name: every byte the source's, 64 KiB into the file" bash -c \
      "tail -c +65537 '$object' | head -c $size | cmp - '$mount/source.bin'"
    rm -f "$object"
  done
done

# A bundle: files of 1 MiB and more start 64 KiB-aligned, so that they are
# cloned too, beside small ones; the last block of a file whose size is no
# multiple of the block size is copied.
mkdir -p "$mount/folder/media"
head -c $(( (20 << 20) + 3 )) /dev/urandom >"$mount/folder/media/large.bin"
head -c $(( 12 << 20 )) /dev/urandom >"$mount/folder/media/medium.bin"
printf 'small' >"$mount/folder/index.html"
blocks=$(( ((20 << 20) + 3) / 4096 + (12 << 20) / 4096 ))
for machine in x86_64-elf x86_64-coff arm64-macho; do
  for options in "" "--const --no-terminator"; do
    name="bundle-$machine${options// /}"
    object="$mount/$name.o"
    check "$name: written" "$cli" --bundle --object=$machine $options --title Data "$mount/folder" "$object"
    filefrag -v "$object" >"$work/extents.txt"
    check "$name: every whole block of the large files shared with them" bash -c \
      "awk '/shared/ { split(\$0, f, \":\"); n = f[4] + 0; sum += n } END { exit !(sum >= $blocks) }' '$work/extents.txt' ||
       { cat '$work/extents.txt'; false; }"
    check "$name: each large file whole, 64 KiB-aligned in the object" python3 - "$object" "$mount/folder/media" <<'PY'
import sys
image = open(sys.argv[1], "rb").read()
for name in ("large.bin", "medium.bin"):
    data = open(f"{sys.argv[2]}/{name}", "rb").read()
    at = image.find(data)
    print(name, at)
    if at < 0 or at % 65536:
        sys.exit(1)
PY
    rm -f "$object"
  done
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
