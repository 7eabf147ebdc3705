#!/usr/bin/env bash
# Installs what is missing, builds the viewer and its sample folder, and starts it there.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target sorva samples
cd build/release/samples
exec ../sorva "$@"
