#!/usr/bin/env bash
# The getting-started page as a newcomer follows it: installs the build tree
# into a temporary prefix with the page's own install command, writes the
# page's files into an empty project, builds it with the page's CMake and
# pkg-config commands (the compiler the tree was built with standing in for
# "c++"), runs every program with the page's command blocks, each block as
# one paste into a shell, and checks what it prints against what the page
# says it prints. The web blocks' ports 8080 and 8081 become free ones, so
# that runs beside each other do not collide. TARVO_ROOT is unset: the
# installed libraries must find their frameworks by themselves.
#
#   package_test.sh <build tree> <source tree> <C++ compiler>
set -euo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
compiler=$3
page=$source/docs/getting-started.md

work=$(mktemp -d "${TMPDIR:-/tmp}/getting-started.XXXXXX")
work=$(cd "$work" && pwd -P)
cleanup() {
  rm -rf "$work"
}
trap cleanup EXIT
prefix=$work/prefix

unset TARVO_ROOT TARVO_BUILD_DIR TARVO_REGISTRY_DIR
# The user's own settings stay out of the caller's home.
export XDG_CONFIG_HOME=$work/config
# The SQLite driver by the name the page gives it.
export ODBCSYSINI=$build/odbc

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# The text of the page's code block whose info string names $1.
block() {
  awk -v name="$1" '
    /^```/ {
      if (open) { open = 0; inside = 0 } else { open = 1; split(substr($0, 4), info, " "); inside = info[2] == name }
      next
    }
    inside { print }' "$page"
}

# The page's commands run with the prefix it installs to, /opt/tarvo,
# standing for the temporary one.
commands() { block "$1" | sed "s#/opt/tarvo#$prefix#g"; }

# Checks output ($2) against the page's block $1 line by line; a line of
# the page ending in "..." only gives the beginning, and "/opt/tarvo"
# stands for the prefix.
expect() {
  local expected actual i
  mapfile -t expected < <(commands "$1")
  mapfile -t actual <<<"$2"
  ((${#expected[@]} > 0)) || fail "the page has no block $1"
  ((${#actual[@]} == ${#expected[@]})) || fail "$1: ${#actual[@]} lines instead of ${#expected[@]}:"$'\n'"$2"
  for i in "${!expected[@]}"; do
    if [[ ${expected[$i]} == *... ]]; then
      [[ ${actual[$i]} == "${expected[$i]%...}"* ]] || fail "$1: line $((i + 1)) is \"${actual[$i]}\""
    else
      [[ ${actual[$i]} == "${expected[$i]}" ]] || fail "$1: line $((i + 1)) is \"${actual[$i]}\""
    fi
  done
}

# Install: the tree under test is built already, so only its install runs.
(cd "$work" && commands install | grep -v '^scripts/build$' | sed "s#build/release#$build#g" | bash >install.log) ||
  fail "install: $(cat "$work/install.log")"
[ -f "$prefix/lib/cmake/Tarvo/TarvoConfig.cmake" ] || fail "no CMake package installed"

mkdir -p "$work/project" "$work/bin"
cd "$work/project"
for file in CMakeLists.txt hello.cpp settings.cpp companies.cpp web.cpp company_list.cpp Main.vl/Main.html \
  Main.vl/Main.vld; do
  mkdir -p "$(dirname "$file")"
  block "$file" >"$file"
  [ -s "$file" ] || fail "the page has no $file"
done
ln -s "$(command -v "$compiler")" "$work/bin/c++"
export PATH=$work/bin:$PATH CXX=$work/bin/c++
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-2}

# CMake: configures, builds every program and runs hello (Release, -O3).
out=$(commands cmake-build | bash 2>"$work/cmake.log") || fail "cmake-build: $(tail -40 "$work/cmake.log")"
expect hello-output "$(tail -n 7 <<<"$out")"

# pkg-config: hello again, at -O2.
out=$(commands pkg-config-build | bash 2>"$work/pkg-config.log") ||
  fail "pkg-config-build: $(cat "$work/pkg-config.log")"
expect hello-output "$out"

out=$(./build/settings) || fail "settings: $out"
[[ $out == *"port reads back as a string: 8080"* ]] || fail "settings printed: $out"

# A command block as one paste into a shell, its ports 8080 and 8081 made
# free ones. A program the block leaves in the background is stopped after
# it, so that its output ends; a block that hangs is stopped with all it
# started (the time-out signals its whole process group).
run_block() {
  { commands "$1" | sed "s/8080/$(free_port)/g; s/8081/$(free_port)/g"; echo 'status=$?; kill $(jobs -p) 2>/dev/null; wait; exit $status'; } |
    timeout -k 5 60 bash 2>>"$work/$1.log"
}

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

out=$(run_block companies-run) || fail "companies-run: $out $(cat "$work/companies-run.log")"
expect companies-output "$out"
# The database is new each time: a second run refuses the file and leaves it as it was.
cp companies.db "$work/companies.before"
if out=$(run_block companies-run); then fail "a second companies-run did not refuse companies.db: $out"; fi
grep -q "companies.db exists already" "$work/companies-run.log" || fail "no refusal: $(cat "$work/companies-run.log")"
cmp -s companies.db "$work/companies.before" || fail "a second companies-run changed companies.db"
out=$(./build/companies "$work/logged.db" -OVAdaptorDebugEnabled YES 2>"$work/companies.log") ||
  fail "companies: $out $(cat "$work/companies.log")"
expect companies-output "$out"
grep -q 'evaluateExpression: .*INSERT' "$work/companies.log" || fail "no SQL log: $(cat "$work/companies.log")"

# The web programs, as pasted: each starts in the background, curl waits
# for it to listen, and the block stops it.
out=$(run_block web-run) || fail "web-run: $out $(cat "$work/web-run.log")"
[ "$out" = "Hello! You asked for world" ] || fail "the web program answered: $out $(cat "$work/web-run.log")"
# The start-up line the page shows, with the port the system chose.
said=$(sed -n 's/^    \(Listening on .*\)/\1/p' "$page")
[ -n "$said" ] || fail "the page shows no start-up line"
grep -F "${said%%8080*}" "$work/web-run.log" | grep -F "${said#*8080}" | grep -q ':[0-9][0-9]*;' ||
  fail "the page shows \"$said\", the program logged: $(cat "$work/web-run.log")"

out=$(run_block web-page-run) || fail "web-page-run: $out $(cat "$work/web-page-run.log")"
expect web-page-output "$out"
echo "getting-started page: every block built and ran"
