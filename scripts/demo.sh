#!/usr/bin/env bash
# Installs what is missing, builds the library and its host, and runs the demo.
# Usage: scripts/demo.sh [output-folder]
# The demo has a build folder of its own (build-demo, or $EVK_DEMO_BUILD), so
# that it never changes what the test command builds.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
BUILD=${EVK_DEMO_BUILD:-build-demo}
JOBS=${JOBS:-$(nproc)}
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DEVK_BUILD_TESTS=OFF -DEVK_BUILD_BENCH=OFF
cmake --build "$BUILD" -j "$JOBS" --target evkhost
OUT=${1:-demo-out}
"./$BUILD/bin/evkhost" --demo --out "$OUT"
