#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs, from Debian's archive, what building and testing Hexorin needs on a
# Debian 12 machine: the i386 architecture for 32-bit Wine, which runs the
# shipped 32-bit program. Does nothing when everything is there already.
set -euo pipefail

packages=(
  cmake g++ make googletest python3 git   # native build and tests
  clang libclang-rt-14-dev                # sanitizer builds and the fuzzer
  nasm                                    # assembles the assembler output in the tests
  ninja-build meson                       # hexorin_embed() is tried with Ninja too; the Meson example
  dpkg-dev groff-base lintian unzip             # the Debian package: its dependencies, manual page and checks
  strace                                  # holds hexorin-cli in an open, for the interrupt test
  xfsprogs btrfs-progs                    # file systems that share extents: the object's data is cloned there
  # object files: each machine's real toolchain, LLVM's linkers and readers, and runners
  clang-19 lld-19 llvm-19 binutils-multiarch elfutils qemu-user
  gcc-i686-linux-gnu gcc-aarch64-linux-gnu gcc-arm-linux-gnueabihf gcc-riscv64-linux-gnu
  libc6-dev-i386-cross libc6-dev-arm64-cross libc6-dev-armhf-cross libc6-dev-riscv64-cross
  g++-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64-i686 binutils-mingw-w64-x86-64
  wine64 wine32:i386 xvfb xauth fonts-wine imagemagick   # running both Windows builds under Wine
)

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386   # wine32:i386 below is then missing, so the lists are updated
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
