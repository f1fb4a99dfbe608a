#!/usr/bin/env bash
# Installs what is missing, builds the library and its host, and runs the demo.
# Usage: scripts/demo.sh [output-folder]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DEVK_BUILD_TESTS=OFF -DEVK_BUILD_BENCH=OFF
cmake --build build -j "$(nproc)" --target evkhost
OUT=${1:-demo-out}
./build/bin/evkhost --demo --out "$OUT"
