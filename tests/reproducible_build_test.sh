#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian package (release preset) and the Windows release zip
# (win32 preset) twice, from two copies of this tree in folders whose paths
# differ, each copy a git repository with one commit of the same time, and
# compares the results byte for byte: no build path, build time or random
# order may reach them.
# usage: reproducible_build_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0 failed=0
check() {  # check DESCRIPTION COMMAND...
  if "${@:2}"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $1"; fi
}
if ! command -v i686-w64-mingw32-g++-posix >/dev/null; then
  echo "SKIPPED: no MinGW-w64 here to build the Windows release"
  exit 0
fi

builds=("$work/a" "$work/a-second-build-in-a-longer-folder")
for tree in "${builds[@]}"; do
  mkdir -p "$tree"
  git -C "$source_dir" ls-files -z --cached --others --exclude-standard |
    (cd "$source_dir" && xargs -0 cp --parents -t "$tree" 2>/dev/null || true)
  git -C "$tree" init -q
  git -C "$tree" add -A
  GIT_COMMITTER_DATE="2026-01-02T03:04:05Z" GIT_AUTHOR_DATE="2026-01-02T03:04:05Z" \
    git -C "$tree" -c user.name=test -c user.email=test@localhost commit -qm "the tree under test"
  (
    cd "$tree"
    unset SOURCE_DATE_EPOCH
    cmake --preset release >/dev/null
    cmake --build --preset release --target package -j 2 >"$tree.release.log" 2>&1 || { cat "$tree.release.log"; exit 1; }
    cmake --preset win32 -DHEXORIN_BUILD_TESTS=OFF >/dev/null
    cmake --build --preset win32 --target package -j 2 >"$tree.win32.log" 2>&1 || { cat "$tree.win32.log"; exit 1; }
  )
done

for package in "release/hexorin-cli_*_*.deb" "win32/hexorin-*-win32.zip"; do
  first=$(echo "${builds[0]}"/build/$package)
  second=$(echo "${builds[1]}"/build/$package)
  check "$package was made" test -f "$first" -a -f "$second"
  check "$package: both builds alike" cmp "$first" "$second"
done
# The times inside are the commit's, not the build's.
check "the zip's files carry the commit's time" \
  bash -c "unzip -l '$(echo "${builds[0]}"/build/win32/hexorin-*-win32.zip)' | grep '2026-01-02 03:04' >/dev/null"
check "the package's files carry the commit's time" \
  bash -c "dpkg-deb -c '$(echo "${builds[0]}"/build/release/hexorin-cli_*_*.deb)' | grep '2026-01-02 03:04' >/dev/null"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
