#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# hexorin-cli.exe under Wine, started from a Unix shell: the shell's
# redirections give it handles on which Windows' classic file identity
# call fails, and it must still recognise its own source there. Then, as
# root, two fresh tmpfs mounts, which report the same volume and file index
# for their first files: a target the run has just created is never taken
# for the source.
# usage: unix_shell_test.sh WINE_RUNNER HEXORIN_CLI_EXE
set -u
runner=$1 cli=$2
work=$(mktemp -d)
mounted=()
cleanup() {
  for folder in "${mounted[@]}"; do umount "$folder"; done
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
passed=0 failed=0
check() {  # check DESCRIPTION COMMAND...
  if "${@:2}"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $1"; fi
}
run() { "$runner" "$cli" "$@" 2>err.txt; }

head -c 3000 /dev/urandom >s.bin
cp s.bin original.bin
run --title T s.bin expected.h
check "a plain run" test $? = 0

run s.bin - >>s.bin
check "standard output appended to the source: refused" test $? = 1
check "  and the source untouched" cmp -s s.bin original.bin
check "  and said so" grep -q "the same file" err.txt
run s.bin - 1<>s.bin
check "standard output opened read-write on the source: refused" test $? = 1
check "  and the source untouched" cmp -s s.bin original.bin
run - s.bin <s.bin
check "standard input from the target: refused" test $? = 1
check "  and the source untouched" cmp -s s.bin original.bin
check "  and said so" grep -q "the same file" err.txt
run --title T s.bin - >>other.h
check "standard output appended to another file: converted" test $? = 0
check "  with the right text" cmp -s other.h expected.h

if mkdir a b && mount -t tmpfs -o size=1m hexorin-test a 2>/dev/null; then
  mounted+=(a)
  mount -t tmpfs -o size=1m hexorin-test b && mounted+=(b)
  cp s.bin a/s.bin
  run --title T a/s.bin b/t.h
  check "a new target on another tmpfs with the source's index: converted" test $? = 0
  check "  with the right text" cmp -s b/t.h expected.h
  cat err.txt
elif [ "$(id -u)" = 0 ]; then
  check "root can mount a tmpfs" false
else
  skipped="two tmpfs mounts need root; a new target that looks like the source was not tried"
fi
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ] || exit 1
# Reported only when all else passed: CTest takes this line for a skip.
[ -z "${skipped:-}" ] || echo "SKIPPED: $skipped"
