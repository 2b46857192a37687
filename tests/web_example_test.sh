#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds examples/web against an installed Hexorin with Ninja and with
# Makefiles, in the object form and as string literals, and asks its server
# for every page: each answer must be the file's bytes. Then the folder
# changes under the build: a file added (also in a subfolder), one edited
# (the object form relinks and compiles nothing), one removed; each is served,
# or not, after the next build, with no CMake run by hand, and the build
# after that does nothing. Also as a project that declares
# cmake_minimum_required(VERSION 3.10), whose policies are those of 3.10.
# usage: web_example_test.sh SOURCE_DIR BUILD_DIR_TO_INSTALL
set -uo pipefail
source_dir=$1
installed_build=$2
command -v ninja >/dev/null || { echo "SKIPPED: ninja is not installed (tools/install-deps.sh installs it)"; exit 0; }
work=$(mktemp -d)
server=
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; rm -rf "$work"' EXIT
passed=0 failed=0
check() {  # check DESCRIPTION COMMAND...
  if "${@:2}" >"$work/check.log" 2>&1; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $1"; head -c 2000 "$work/check.log"; fi
}
cmake --install "$installed_build" --prefix "$work/prefix" >/dev/null

# serves FOLDER PATH FILE: the running server answers GET /PATH with FILE's
# bytes (FILE "-": with 404).
serves() {
  python3 - "$port" "$2" "$3" "$1" <<'PY'
import sys, urllib.request, urllib.error
port, path, file, folder = sys.argv[1:]
try:
    body = urllib.request.urlopen(f"http://127.0.0.1:{port}/{path}", timeout=10).read()
    status = 200
except urllib.error.HTTPError as error:
    body, status = b"", error.code
want = open(f"{folder}/site/{file}", "rb").read() if file != "-" else b""
print(f"GET /{path}: {status}, {len(body)} bytes")
sys.exit(0 if (status == 404 if file == "-" else status == 200 and body == want) else 1)
PY
}
start() {  # start FOLDER: the server of FOLDER's build, on a free port
  [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  "$1/build/web_server" 0 >"$work/server.out" &
  server=$!
  for _ in $(seq 50); do
    port=$(sed -n 's|^Serving .* on http://127.0.0.1:\([0-9]*\)/$|\1|p' "$work/server.out")
    [ -n "$port" ] && return 0
    sleep 0.1
  done
  echo "the server did not start"; cat "$work/server.out"; return 1
}

# embeds_once: the last build made the bundle exactly once.
embeds_once() { test "$(grep -c 'Embedding the bundle site' "$work/build.log")" -eq 1; }
# settles NAME: the build after a change does nothing.
settles() {
  cmake --build "$folder/build" >"$work/build.log" 2>&1
  check "$1: the next build does nothing" bash -c "! grep -Eq 'Embedding|Building|Linking' '$work/build.log'"
}

# generator|form|the project's cmake_minimum_required: a project that
# declares an old one leaves newer policies unset.
for way in "Ninja||3.20" "Ninja|LITERAL|3.20" "Unix Makefiles||3.20" "Ninja||3.10" "Unix Makefiles||3.10"; do
  IFS='|' read -r generator form minimum <<<"$way"
  name="${generator// /-}${form:+-$form}-$minimum"
  folder="$work/$name"
  cp -r "$source_dir/examples/web" "$folder"
  [ -n "$form" ] && sed -i "s/BUNDLE site site CONST/BUNDLE site site CONST $form/" "$folder/CMakeLists.txt"
  sed -i "s/^cmake_minimum_required(VERSION [0-9.]*)/cmake_minimum_required(VERSION $minimum)/" "$folder/CMakeLists.txt"
  check "$name: the project declares $minimum" grep -q "^cmake_minimum_required(VERSION $minimum)" "$folder/CMakeLists.txt"
  echo "== $name"
  cmake -S "$folder" -B "$folder/build" -G "$generator" -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
  cmake --build "$folder/build" >"$work/build.log" 2>&1
  check "$name: builds, embedding the bundle" grep -q "Embedding the bundle site" "$work/build.log"
  start "$folder" || { failed=$((failed + 1)); continue; }
  check "$name: serves index.html for /" serves "$folder" "" index.html
  check "$name: serves css/style.css" serves "$folder" css/style.css css/style.css
  check "$name: serves docs/index.html for /docs/" serves "$folder" docs/ docs/index.html
  check "$name: 404 for a missing page" serves "$folder" missing.html -
  cmake --build "$folder/build" >"$work/build.log" 2>&1
  check "$name: nothing changed, nothing rebuilt" bash -c "! grep -Eq 'Embedding|Building|Linking' '$work/build.log'"

  sleep 1  # newer times than the outputs', on any file system
  printf '<p>deeper</p>\n' >"$folder/site/docs/deeper.html"
  cmake --build "$folder/build" >"$work/build.log" 2>&1
  check "$name: a file added to a subfolder makes the bundle again, once" embeds_once
  settles "$name: after a file added to a subfolder"
  start "$folder" && check "$name: serves the file added to the subfolder" serves "$folder" docs/deeper.html docs/deeper.html
  sleep 1
  printf 'added later\n' >"$folder/site/added.txt"
  cmake --build "$folder/build" >"$work/build.log" 2>&1
  check "$name: a file added to the folder makes the bundle again, once" embeds_once
  settles "$name: after a file added to the folder"
  start "$folder" && check "$name: serves the added file" serves "$folder" added.txt added.txt

  sleep 1
  # New bytes of the same size, written into the file itself (sed -i would
  # make a new file, which changes its folder too).
  python3 -c 'import sys; f = open(sys.argv[1], "r+b"); f.seek(f.read().index(b"#222")); f.write(b"#333")' \
    "$folder/site/css/style.css"
  cmake --build "$folder/build" >"$work/build.log" 2>&1
  check "$name: an edited file makes the bundle again, once" embeds_once
  if [ -z "$form" ]; then
    check "$name: ... relinks and compiles nothing (the object form)" bash -c \
      "grep -q 'Linking' '$work/build.log' && ! grep -q 'Building' '$work/build.log'"
  fi
  start "$folder" && check "$name: serves the edited bytes" serves "$folder" css/style.css css/style.css
  settles "$name: after an edit"

  sleep 1
  rm "$folder/site/added.txt"
  cmake --build "$folder/build" >"$work/build.log" 2>&1
  start "$folder" && check "$name: a removed file is no longer served" serves "$folder" added.txt -
  # Known and open: CMake 3.25's Makefiles keep a removed file among the
  # bundle's prerequisites until CMake runs again, so each build makes the
  # bundle again; Ninja settles.
  if [ "$generator" = Ninja ]; then
    settles "$name: after a removal"
  else
    echo "KNOWN: $name: after a removal, Makefiles make the bundle again at every build until CMake runs again"
  fi
done

# A shared library that embeds a bundle: its object's symbols are its own
# (--hidden), which its header does not take.
library="$work/library"
mkdir -p "$library"
cp -r "$source_dir/examples/web/site" "$library/site"
cat >"$library/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.20)
project(BundleLibrary CXX)
find_package(Hexorin REQUIRED)
add_library(pages SHARED pages.cpp)
hexorin_embed(pages BUNDLE site site)
add_executable(program program.cpp)
target_link_libraries(program PRIVATE pages)
CMAKE
cat >"$library/pages.cpp" <<'CPP'
#define site_IMPLEMENTATION
#include "site.h"
size_t PageCount() { return site_Find("index.html", 0) ? site_Count : 0; }
CPP
cat >"$library/program.cpp" <<'CPP'
#include <cstddef>
#include <cstdio>
size_t PageCount();
int main() { std::printf("%zu\n", PageCount()); }
CPP
cmake -S "$library" -B "$library/build" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix" >"$work/build.log" 2>&1 &&
  cmake --build "$library/build" >>"$work/build.log" 2>&1
check "a shared library embeds a bundle" grep -q "Embedding the bundle site" "$work/build.log"
check "... and its program reads it" test "$("$library/build/program")" = 3
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
