#!/bin/sh
# Each process-wide object of the suite is defined once, in the shared core
# or the shared Qt support library, never in a program or in libFacets.so:
# a second definition would be a second clock, random source, locale, suite
# folder or help window that the other code never sees.
# Usage: one_definition.sh OWNER... -- FILE...
#   OWNER: the libraries that must define them (between them, each once);
#   FILE: the programs and libFacets.so, which must define none of them.
set -u
names='CurrentClock Rng Locale SuiteFolder SetSuiteFolderOverride ShowHelp THelpWindow::Existing'
defs() {
  nm -C --defined-only "$@" 2>/dev/null | grep -oE " orv::[A-Za-z:]+(\[abi:cxx11\])?\([^()]*\)$" |
    sed 's/^ orv:://; s/\[abi:cxx11\]//; s/(.*$//'
}
owners=""
while [ $# -gt 0 ] && [ "$1" != "--" ]; do owners="$owners $1"; shift; done
[ $# -gt 0 ] && shift
status=0
owned=$(defs $owners)
for name in $names; do
  count=$(printf '%s\n' "$owned" | grep -cx "$name")
  if [ "$count" -ne 1 ]; then
    echo "orv::$name is defined $count times in$owners" >&2
    status=1
  fi
done
for file in "$@"; do
  for name in $names; do
    if defs "$file" | grep -qx "$name"; then
      echo "$file defines its own copy of orv::$name" >&2
      status=1
    fi
  done
done
exit $status
