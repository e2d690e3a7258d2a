#!/usr/bin/env bash
# Sets up, builds and starts Kestrel, the local tester (a graphical session is
# needed; see the README for xvfb-run). An optional argument names a test file
# to take at once. The scripting tool is built beside it:
# build/release/src/orvnet/orvnet.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORV_BUILD_TESTS=OFF \
  -DORV_BUILD_BENCH=OFF -DORV_BUILD_GUI=ON >/dev/null
cmake --build "$build"
exec "$build/src/kestrel/kestrel" "$@"
