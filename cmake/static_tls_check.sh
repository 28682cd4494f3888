#!/usr/bin/env bash
# Fails when any library given asks for room in the static thread-local
# block for a thread-local of ours: such a library loads only into a
# process whose C library kept enough surplus, and a process that loads it
# late, with dlopen, may be refused ("cannot allocate memory in static TLS
# block"). A library asks so by STATIC_TLS among the flags of its dynamic
# section, set by its initial-exec relocations (TPOFF). The one such
# variable allowed is the fuzzer's coverage's stack mark, which a tree
# built for fuzzing puts in every library: it lives in the program's own
# sanitizer runtime, whose block is static already, so it takes no room.
#   static_tls_check.sh <readelf> <library>...
set -u
readelf=$1
shift
failed=0
for library in "$@"; do
  if ! flags=$("$readelf" -d "$library"); then
    echo "cannot read the dynamic section of $library"
    failed=1
    continue
  fi
  grep -q 'STATIC_TLS' <<<"$flags" || continue
  # The symbol of each initial-exec relocation; one without a symbol is a
  # thread-local of the library itself.
  named=$("$readelf" -rW "$library" | awk '$3 ~ /^R_X86_64_TPOFF(32|64)$/ { print (NF >= 7 ? $5 : "(its own)") }' |
          sort -u | grep -vx '__sancov_lowest_stack')
  if [ -n "$named" ]; then
    echo "$library asks for static TLS (initial-exec) for:" $named
    failed=1
  fi
done
[ "$failed" = 0 ] && echo "no static TLS of ours in $# libraries"
exit "$failed"
