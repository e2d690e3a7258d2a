#!/usr/bin/env bash
# Sets up, builds and starts the Editor, where tests are made (a graphical
# session is needed; see the README for xvfb-run). An optional argument names
# a test to select in the list. The other programs and the scripting tool are
# built beside it: build/release/src/{kestrel,halyard,wren,statistic,orvnet}/.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORV_BUILD_TESTS=OFF \
  -DORV_BUILD_BENCH=OFF -DORV_BUILD_GUI=ON >/dev/null
cmake --build "$build"
exec "$build/src/editor/orvnet-editor" "$@"
