#!/usr/bin/env bash
# Checks of the desktop files as installed (desktop/share):
#   entries SHARE       every menu entry passes desktop-file-validate, and the
#                       suite's five programs have one each, Kestrel taking
#                       the test files
#   mime SHARE WORK     the MIME package and the icons are well-formed XML; the
#                       package, compiled by update-mime-database into WORK,
#                       names "*.ts2" in any letter case with its icon
# Exits 77 (skipped) with a message when a tool it needs is missing.
set -euo pipefail
what=$1
share=$2

need() {
  command -v "$1" >/dev/null || { echo "skipped: $1 is not installed (package $2)"; exit 77; }
}
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

case "$what" in
entries)
  need desktop-file-validate desktop-file-utils
  count=0
  for entry in "$share"/applications/*.desktop; do
    out=$(desktop-file-validate "$entry" 2>&1) || fail "$entry: $out"
    # Hints are not failures for the tool; here they are.
    [ -z "$out" ] || fail "$entry: $out"
    grep -q '^Name\[ru\]=' "$entry" || fail "$entry: no Russian name"
    grep -q '^Comment\[ru\]=' "$entry" || fail "$entry: no Russian comment"
    icon=$(sed -n 's/^Icon=//p' "$entry")
    [ -f "$share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "$entry: no icon $icon"
    count=$((count + 1))
  done
  for program in orvnet-editor kestrel halyard wren statistic; do
    grep -lq "^Exec=$program\( \|$\)" "$share"/applications/*.desktop ||
      fail "no entry starts $program"
  done
  [ "$count" -eq 5 ] || fail "$count entries, five expected"
  grep -q '^Exec=kestrel %f$' "$share/applications/orvnet-kestrel.desktop" ||
    fail "Kestrel's entry does not take a file"
  grep -q '^MimeType=application/x-orvnet-test;$' "$share/applications/orvnet-kestrel.desktop" ||
    fail "Kestrel's entry does not open the test files"
  # Statistic without -supervisor: the viewer asks the administrator password itself.
  grep -q '^Exec=statistic$' "$share/applications/orvnet-statistic.desktop" ||
    fail "Statistic's entry must start it plainly"
  echo "$count entries valid"
  ;;
mime)
  work=$3
  need xmllint libxml2-utils
  need update-mime-database shared-mime-info
  for file in "$share"/mime/packages/*.xml "$share"/icons/hicolor/scalable/*/*.svg; do
    xmllint --noout "$file" || fail "$file is not well-formed"
  done
  for svg in "$share"/icons/hicolor/scalable/*/*.svg; do
    [ "$(xmllint --xpath 'name(/*)' "$svg")" = svg ] || fail "$svg: not an SVG drawing"
  done
  rm -rf "$work"
  mkdir -p "$work/mime/packages"
  cp "$share"/mime/packages/*.xml "$work/mime/packages/"
  out=$(XDG_DATA_HOME="$work" XDG_DATA_DIRS="$work" update-mime-database "$work/mime" 2>&1) || fail "update-mime-database: $out"
  [ -z "$out" ] || fail "update-mime-database: $out"
  # A case-sensitive glob would carry ":cs" at the end of its line.
  grep -qx '50:application/x-orvnet-test:\*\.ts2' "$work/mime/globs2" ||
    fail "no *.ts2 glob: $(cat "$work/mime/globs2")"
  if grep -q '^[0-9]*:application/x-orvnet-test:.*:cs' "$work/mime/globs2"; then
    fail "the *.ts2 glob minds the letter case: $(cat "$work/mime/globs2")"
  fi
  grep -qx 'application/x-orvnet-test:application-x-orvnet-test' "$work/mime/icons" ||
    fail "the type names no icon"
  [ -f "$share/icons/hicolor/scalable/mimetypes/application-x-orvnet-test.svg" ] ||
    fail "the type's icon is missing"
  grep -q 'Файл теста ORV' "$work/mime/application/x-orvnet-test.xml" ||
    fail "no Russian comment"
  echo "MIME package and icons valid"
  ;;
*)
  echo "usage: $0 entries|mime SHARE [WORK]" >&2
  exit 2
  ;;
esac
