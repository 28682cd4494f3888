#!/usr/bin/env bash
# The getting-started page as a newcomer follows it: installs the build tree
# into a temporary prefix with the page's own install command, writes the
# page's files into an empty project, builds it with the page's CMake and
# pkg-config commands (the compiler the tree was built with standing in for
# "c++"), runs every program and checks what it prints against what the
# page says it prints. TARVO_ROOT is unset: the installed libraries must
# find their frameworks by themselves.
#
#   package_test.sh <build tree> <source tree> <C++ compiler>
set -euo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
compiler=$3
page=$source/docs/getting-started.md

work=$(mktemp -d "${TMPDIR:-/tmp}/getting-started.XXXXXX")
work=$(cd "$work" && pwd -P)
web=""
cleanup() {
  if [ -n "$web" ]; then kill "$web" 2>/dev/null || true; wait "$web" 2>/dev/null || true; fi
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
for file in CMakeLists.txt hello.cpp settings.cpp companies.cpp web.cpp; do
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

out=$(./build/companies "$work/companies.db" -OVAdaptorDebugEnabled YES 2>"$work/companies.log") ||
  fail "companies: $out $(cat "$work/companies.log")"
expect companies-output "$out"
grep -q 'evaluateExpression: .*INSERT' "$work/companies.log" || fail "no SQL log: $(cat "$work/companies.log")"

# The web program: the page's port is whatever the system chooses here,
# read from the line the application logs at start.
mapfile -t run < <(commands web-run)
start=${run[0]/-VLPort 8080/-VLPort 0}
start=${start% &}
# exec: the background job is the program itself, so the clean-up's kill
# reaches it instead of a shell that would leave it serving.
eval "exec $start" >"$work/web.log" 2>&1 &
web=$!
port=""
for _ in $(seq 200); do
  port=$(sed -n 's/.*Listening on 127\.0\.0\.1:\([0-9]*\);.*/\1/p' "$work/web.log")
  [ -n "$port" ] && break
  kill -0 "$web" 2>/dev/null || break
  sleep 0.05
done
[ -n "$port" ] || fail "the web program logged no port: $(cat "$work/web.log")"
said=$(sed -n 's/^    \(Listening on .*\)/\1/p' "$page")
grep -qF "${said/8080/$port}" "$work/web.log" || fail "the page shows \"$said\", the program logged: $(cat "$work/web.log")"
out=$(eval "${run[1]//8080/$port} -s -S --max-time 20 --noproxy '*'") || fail "curl: $out $(cat "$work/web.log")"
[ "$out" = "Hello! You asked for world" ] || fail "the web program answered: $out"
echo "getting-started page: every block built and ran"
