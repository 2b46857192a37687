#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds every preset and runs every test: the
# Linux ones natively and again with AddressSanitizer and
# UndefinedBehaviorSanitizer (with a minute of fuzzing), and both Windows
# builds under Wine on one virtual display: the shipped 32-bit program and
# its 64-bit twin. Whether this machine runs 32-bit Windows programs is
# probed first; where it cannot, the 32-bit program is only checked as a
# file, and the summary says so.
#
# The terminal gets one line a step and the summary; what each step
# printed is in build/test-logs/, and a failing step or preset shows its
# log. When the script ends, however it ends, no process it started is
# left running: each carries this run's mark in its environment, and the
# end looks for the mark in every process.
set -euo pipefail
cd "$(dirname "$0")/.."

logs=build/test-logs
rm -rf "$logs" && mkdir -p "$logs"
jobs=$(nproc)
export HEXORIN_TEST_RUN="$$-$(date +%s%N)"
run_folder=""
status=0

wineserver() { WINEPREFIX="$PWD/build/wineprefix" /usr/lib/wine/wineserver "$@" </dev/null >/dev/null 2>&1; }

# The processes that carry this run's mark, this shell aside: "PID command" a line.
marked_processes() {
  env -u HEXORIN_TEST_RUN python3 - "$$" "$HEXORIN_TEST_RUN" <<'PY'
import os, sys
me, mark = sys.argv[1], ("HEXORIN_TEST_RUN=" + sys.argv[2]).encode()
for pid in filter(str.isdigit, os.listdir("/proc")):
    try:
        if pid != me and mark in open(f"/proc/{pid}/environ", "rb").read().split(b"\0"):
            print(pid, open(f"/proc/{pid}/cmdline", "rb").read().replace(b"\0", b" ").decode(errors="replace")[:200])
    except OSError:
        pass  # gone meanwhile, or not ours to read
PY
}

# Stops what the run started, in order: the Wine server (its prefix is in
# the build tree), then the run's own folder; then waits a little for
# whatever is still ending, and ends what is left, naming it: a process
# left running is a failure of the run.
finish() {
  local code=$?
  trap - EXIT INT TERM HUP
  [ -x /usr/lib/wine/wineserver ] && { wineserver -k || true; }
  [ -n "$run_folder" ] && rm -rf "$run_folder"
  local left=""
  for _ in $(seq 20); do
    left=$(marked_processes)
    [ -z "$left" ] && break
    sleep 0.5
  done
  if [ -n "$left" ]; then
    echo "FAILED: this run left processes running; they are ended now:"
    echo "$left"
    for signal in TERM KILL; do
      for pid in $(marked_processes | cut -d ' ' -f 1); do kill -s $signal "$pid" 2>/dev/null || true; done
      sleep 1
    done
    left=$(marked_processes)
    [ -n "$left" ] && echo "FAILED: still running after KILL:" && echo "$left"
    [ "$code" -eq 0 ] && code=1
  fi
  exit "$code"
}
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# Every file the tests make lives in this run's own temporary folder (the
# Windows tests' in the build's Wine prefix), removed when the run ends:
# two runs on one machine never meet. Made before anything runs, since
# Wine keeps its server's socket under TMPDIR: a server started with
# another TMPDIR is one that wineserver -k cannot reach.
run_folder=$(mktemp -d "${TMPDIR:-/tmp}/hexorin-run.XXXXXX")
chmod 755 "$run_folder"   # a test that runs a program as another user must reach its files
export TMPDIR="$run_folder"

# step DESCRIPTION LOG COMMAND...: one line; the log's last lines on failure.
step() {
  local description=$1 log=$2
  shift 2
  local code=0
  "$@" >"$log" 2>&1 </dev/null || code=$?
  if [ "$code" -eq 0 ]; then
    echo "== $description: done ($log)"
  else
    echo "== $description: FAILED with $code ($log)"
    tail -n 60 "$log" | cut -c 1-400
  fi
  return "$code"
}

step "install what is missing" "$logs/install.log" bash tools/install-deps.sh
configure() {
  for preset in native sanitize win32 win64; do
    cmake --preset "$preset" -DHEXORIN_RUN_UNDER_WINE=ON
  done
}
step "configure native, sanitize, win32, win64" "$logs/configure.log" configure

# The probe: a tiny 32-bit console program that must exit with 42. Where it
# cannot run, the 32-bit build is made without its Wine tests (listing them
# would mean running them), and only its file check runs.
probe=build/probe
mkdir -p "$probe"
printf 'int main(void) { return 42; }\n' >"$probe/probe.c"
i686-w64-mingw32-gcc -o "$probe/probe32.exe" "$probe/probe.c"
runs_32_bit=no
code=0
build/win32/wine-run.sh "$probe/probe32.exe" >"$probe/log" 2>&1 </dev/null || code=$?
[ "$code" -eq 42 ] && runs_32_bit=yes
echo "== probe: 32-bit Windows programs run here: $runs_32_bit"
[ $runs_32_bit = no ] && cmake --preset win32 -DHEXORIN_RUN_UNDER_WINE=OFF >>"$logs/configure.log" 2>&1

# The builds run hexorin-cli under Wine to make the consumers' headers. A
# Wine server that stays up serves them all: one that quits when idle can
# be quitting just as the next program connects, and that program fails.
# The probe made the prefix; finish() stops this server.
if [ -x /usr/lib/wine/wineserver ]; then
  wineserver -k || true
  wineserver -p
fi

for preset in native sanitize win32 win64; do
  step "build $preset" "$logs/build-$preset.log" cmake --build --preset "$preset" -j "$jobs"
done
# The release zips, which the Windows suites unpack: made here, since a
# test must not build.
for preset in win32 win64; do
  step "package $preset" "$logs/package-$preset.log" cmake --build --preset "$preset" --target package
done

# runs PRESET: the preset's tests, their log and exit status. A failing
# ctest must not end the script here: its status is written, and the
# summary reports it. (Defined again for the virtual display's shell.)
runs_definition='runs() {
  local code=0
  ctest --preset "$1" -j "$jobs" >"$logs/$1.log" 2>&1 </dev/null || code=$?
  echo "$code" >"$logs/$1.status"
}'
eval "$runs_definition"

echo "== test: native, sanitize, win64, win32 (logs: $logs/<preset>.log)"
# The Linux suites run beside the Wine ones, which mostly wait on windows.
( runs native; runs sanitize ) &
linux=$!

# One virtual display and one Wine server for both Windows builds. The
# build's server is replaced by one started afresh, so that Wine's own
# services start once, on this display, before any test.
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  logs=$1 jobs=$2
  eval "$3"
  export WINEPREFIX="$PWD/build/wineprefix"
  /usr/lib/wine/wineserver -k 2>/dev/null
  /usr/lib/wine/wineserver -p </dev/null >/dev/null 2>&1
  build/win64/wine-run.sh cmd /c exit 0 </dev/null >/dev/null 2>&1
  runs win64
  runs win32
  true' _ "$logs" "$jobs" "$runs_definition" >"$logs/display.log" 2>&1 </dev/null ||
  echo "xvfb-run failed with $?" >>"$logs/win64.log"
wait $linux || true

summary() {  # summary PRESET TITLE: the preset's closing lines, its failures in full
  local preset=$1
  echo "== test: $preset ($2)"
  local code
  code=$(cat "$logs/$preset.status" 2>/dev/null || echo "no status: the run did not finish")
  if [ "$code" != 0 ]; then
    # The whole log, with the failing tests' output; very long lines (a
    # whole expected file) are cut.
    cut -c 1-400 "$logs/$preset.log" 2>/dev/null || echo "(no log)"
    echo "FAILED: ctest --preset $preset ended with $code"
    status=1
  fi
  grep -E "tests passed|tests failed" "$logs/$preset.log" | tail -n 1
  # A test that skips itself has shown nothing: each is named. Where nothing
  # stops it from running (a Windows test under Wine, any test as root),
  # a skip is a failure.
  local skipped
  skipped=$(sed -n 's/^.*Test *#[0-9]*: \([^ ]*\) .*\*\*\*Skipped.*$/\1/p' "$logs/$preset.log")
  if [ -n "$skipped" ]; then
    for name in $skipped; do echo "SKIPPED: $name"; done
    if [ "$preset" != native ] && [ "$preset" != sanitize ]; then
      echo "FAILED: a Windows test skipped itself"
      status=1
    elif [ "$(id -u)" = 0 ]; then
      echo "FAILED: a test skipped itself although this run has root"
      status=1
    fi
  fi
}
summary native "Linux"
summary sanitize "AddressSanitizer, UndefinedBehaviorSanitizer, fuzzing"
summary win64 "64-bit Windows, under Wine"
if [ "$runs_32_bit" = yes ]; then
  summary win32 "the shipped 32-bit program, under 32-bit Wine"
else
  summary win32 "the shipped 32-bit program, as a file only"
  echo "SKIPPED: this machine does not run 32-bit Windows programs (the probe exited with $code:" \
       "$(head -c 200 "$probe/log" | tr '\n' ' ')); only the file check of the 32-bit program ran"
fi
exit $status
