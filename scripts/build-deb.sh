#!/usr/bin/env bash
# Builds the Debian package of the suite: a Release build of the programs in
# build/pkg (no tests, no benchmarks), installed under /usr, packed by CPack.
# Prints the package's path; check it with dpkg-deb -I / -c.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
build=build/pkg
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DORV_BUILD_TESTS=OFF -DORV_BUILD_BENCH=OFF -DORV_BUILD_GUI=ON "$@" >/dev/null
cmake --build "$build"
(cd "$build" && cpack -G DEB >/dev/null)
ls "$build"/orvnet_*.deb
