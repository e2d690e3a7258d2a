#!/usr/bin/env bash
# Installs the build into a scratch root (DESTDIR) and checks the tree: every
# program in BINDIR, the suite's libraries in LIBDIR, the menu entries, the
# MIME package and the icons in DATADIR; every program and library finds the
# suite's libraries inside the installed tree on its run path alone (no
# LD_LIBRARY_PATH); the installed orvnet runs, and Kestrel starts and waits
# for its user.
#   check_install.sh BUILD WORK BINDIR LIBDIR DATADIR PROGRAM...
set -euo pipefail
build=$1 work=$2 bindir=$3 libdir=$4 datadir=$5
shift 5
programs=("$@")
prefix=/usr
root=$work/root

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
command -v ldd >/dev/null || { echo "skipped: ldd is not installed"; exit 77; }
unset LD_LIBRARY_PATH

rm -rf "$work"
mkdir -p "$work"
DESTDIR=$root cmake --install "$build" --prefix "$prefix" >"$work/install.log" ||
  fail "cmake --install: $(tail -5 "$work/install.log")"

top=$root$prefix
for program in "${programs[@]}"; do
  [ -x "$top/$bindir/$program" ] || fail "no program $bindir/$program"
done
libraries=(liborvcore.so)
[ -e "$build/src/qtsupport/liborvqt.so" ] && libraries+=(liborvqt.so)
[ -e "$build/src/facets/libFacets.so" ] && libraries+=(libFacets.so)
for library in "${libraries[@]}"; do
  [ -f "$top/$libdir/$library" ] || fail "no library $libdir/$library"
done
for file in applications/orvnet-editor.desktop applications/orvnet-kestrel.desktop \
  applications/orvnet-halyard.desktop applications/orvnet-wren.desktop \
  applications/orvnet-statistic.desktop mime/packages/orvnet.xml \
  icons/hicolor/scalable/apps/orvnet-kestrel.svg \
  icons/hicolor/scalable/mimetypes/application-x-orvnet-test.svg; do
  [ -f "$top/$datadir/$file" ] || fail "no $datadir/$file"
done
# Nothing of the build tree is named by an installed file's run path.
for file in "$top/$bindir"/* "$top/$libdir"/*; do
  if readelf -d "$file" | grep -E 'R(UN)?PATH' | grep -qF "$build"; then
    fail "$file keeps the build tree's run path"
  fi
  deps=$(ldd "$file") || fail "ldd $file"
  if grep -q 'not found' <<<"$deps"; then
    fail "$file: $(grep 'not found' <<<"$deps")"
  fi
  for library in "${libraries[@]}"; do
    loaded=$(awk -v lib="$library" '$1 == lib && $2 == "=>" { print $3 }' <<<"$deps")
    [ -z "$loaded" ] || [ "$(realpath "$loaded")" = "$(realpath "$top/$libdir/$library")" ] ||
      fail "$file loads $loaded, not the installed $library"
  done
done

home=$work/home
mkdir -p "$home"
export ORVNET_HOME=$home HOME=$home XDG_DATA_HOME=$home/data
out=$("$top/$bindir/orvnet" --help 2>&1) || fail "installed orvnet --help: $out"
grep -q orvnet <<<"$out" || fail "installed orvnet --help printed: $out"
if [[ " ${programs[*]} " == *" kestrel "* ]]; then
  # A window program runs until its user closes it: one still running after
  # a few seconds has loaded all it needs (a missing library ends it at once).
  status=0
  QT_QPA_PLATFORM=offscreen timeout 5 "$top/$bindir/kestrel" >"$work/kestrel.log" 2>&1 || status=$?
  [ "$status" -eq 124 ] || fail "installed kestrel ended with $status: $(cat "$work/kestrel.log")"
fi
echo "installed tree complete: ${#programs[@]} programs, ${#libraries[@]} libraries"
rm -rf "$work"  # kept only when a check failed
