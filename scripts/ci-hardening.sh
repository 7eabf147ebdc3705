#!/usr/bin/env bash
# CI's hardening pass, after the normal suites: every fuzz target for a fixed time (several at
# once), then every suite once more under AddressSanitizer, LeakSanitizer and
# UndefinedBehaviorSanitizer. Any finding of either step fails the run.
#   CI_FUZZ_SECONDS  seconds per fuzz target (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
jobs=$(nproc)

echo "== fuzz targets, ${CI_FUZZ_SECONDS:-60} s each, $jobs at once"
FUZZ_JOBS="$jobs" bash scripts/fuzz.sh "${CI_FUZZ_SECONDS:-60}"

echo "== every suite under ASan, LSan and UBSan"
# The GL driver keeps some allocations of its own until exit; scripts/lsan.supp names only its
# libraries. The e2e suite is left out: it runs the Qt viewer, whose toolkit and font libraries
# keep allocations to exit that only a wide suppression list would hide.
export ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
cmake --preset asan
cmake --build --preset asan -j "$jobs"
bash scripts/with-xvfb.sh ctest --test-dir build/asan --output-on-failure -j "$jobs" -LE e2e
