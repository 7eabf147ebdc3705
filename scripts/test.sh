#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every suite (unit, gl, host, e2e).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
jobs=$(nproc)
cmake --preset release
cmake --build --preset release -j "$jobs"
bash scripts/with-xvfb.sh ctest --test-dir build/release --output-on-failure -j "$jobs"
