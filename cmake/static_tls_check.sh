#!/usr/bin/env bash
# Fails when any library given asks for the static thread-local block
# (STATIC_TLS among the flags of its dynamic section): such a library loads
# only into a process whose C library kept enough surplus, and a process
# that loads it late, with dlopen, may be refused ("cannot allocate memory
# in static TLS block").
#   static_tls_check.sh <readelf> <library>...
set -u
readelf=$1
shift
failed=0
for library in "$@"; do
  if ! flags=$("$readelf" -d "$library"); then
    echo "cannot read the dynamic section of $library"
    failed=1
  elif grep -q 'STATIC_TLS' <<<"$flags"; then
    echo "$library asks for static TLS: a thread-local of it names the initial-exec model"
    failed=1
  fi
done
[ "$failed" = 0 ] && echo "no static TLS in $# libraries"
exit "$failed"
