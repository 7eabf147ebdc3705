#!/usr/bin/env bash
# Builds and runs every benchmark program; each reports its own ratios against its baselines.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake --preset release >/dev/null
cmake --build --preset release
cd build/release/samples
for b in ../bench/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" "$@"
done
