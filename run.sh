#!/usr/bin/env bash
# Sets up, builds and starts the suite's main program.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORV_BUILD_TESTS=OFF \
  -DORV_BUILD_BENCH=OFF >/dev/null
cmake --build "$build"
exec "$build/src/orvnet/orvnet" "$@"
