#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz preset: clang, ASan, UBSan), seeds each corpus from the sample
# folder and fuzz/regress/, and runs every target for the given number of seconds, several at once.
#   bash scripts/fuzz.sh [SECONDS] [TARGET...]     (default 60 seconds, every target)
# Environment: FUZZ_JOBS (targets run at once, default: the number of cores),
#              FUZZ_BUILD_DIR (default build/fuzz).
# Exits non-zero when any target reports a crash, a leak, a timeout or running out of memory;
# the input that did it is left in <build dir>/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
shift || true
build="${FUZZ_BUILD_DIR:-build/fuzz}"
jobs="${FUZZ_JOBS:-$(nproc)}"

bash scripts/deps.sh
cmake --preset fuzz -B "$build" >/dev/null
cmake --build "$build" -j "$(nproc)" --target fuzzers samples

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for exe in "$build"/fuzz/fuzz_*; do
    [ -x "$exe" ] && targets+=("$(basename "$exe" | sed 's/^fuzz_//')")
  done
fi

# A target's sample files, by the extension the viewer would send to its reader.
extension_of() {
  case "$1" in
    jpg) echo jpg ;;
    anim_cfg) echo cfg ;;
    image_name) echo skin ;; # the names a .skin file holds
    shader) echo shader ;;
    archive) echo pk3 ;;
    inspect) echo 'md?' ;; # every model format
    *) echo "$1" ;;
  esac
}

mkdir -p "$build/findings" "$build/fuzz-logs"
for t in "${targets[@]}"; do
  corpus="$build/corpus/$t"
  mkdir -p "$corpus"
  find "$build/samples" -type f -name "*.$(extension_of "$t")" -size -1025k -exec cp -f {} "$corpus/" \;
  if [ -d "fuzz/regress/$t" ]; then
    find "fuzz/regress/$t" -type f -exec cp -f {} "$corpus/" \;
  fi
done

# Memory bounds: no single allocation above 256 MiB, no process above 1 GiB, no input above 1 MiB.
run_one() {
  local t="$1" seconds="$2" build="$3"
  "$build/fuzz/fuzz_$t" "$build/corpus/$t" \
    -max_total_time="$seconds" -timeout=25 -rss_limit_mb=1024 -malloc_limit_mb=256 \
    -max_len=1048576 -len_control=100 -print_final_stats=1 \
    -artifact_prefix="$build/findings/$t-" >"$build/fuzz-logs/$t.log" 2>&1
}
export -f run_one

status=0
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one "$@"' _ {} "$seconds" "$build" || status=1

printf '\n%-6s %8s %12s %10s %12s %8s\n' target seconds executions "exec/s" "peak RSS MB" result
for t in "${targets[@]}"; do
  log="$build/fuzz-logs/$t.log"
  runs=$(awk '/stat::number_of_executed_units:/ {v=$2} END {print v}' "$log")
  rate=$(awk '/stat::average_exec_per_sec:/ {v=$2} END {print v}' "$log")
  rss=$(awk '/stat::peak_rss_mb:/ {v=$2} END {print v}' "$log")
  result=ok
  if grep -qE 'ERROR: (libFuzzer|AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer)|runtime error:|SUMMARY: ' "$log"; then
    result=FOUND
    status=1
  fi
  printf '%-6s %8s %12s %10s %12s %8s\n' "$t" "$seconds" "${runs:-?}" "${rate:-?}" "${rss:-?}" "$result"
  if [ "$result" != ok ]; then
    grep -E 'ERROR:|runtime error:|SUMMARY:|Test unit written' "$log" | head -5 | sed 's/^/    /'
  fi
done
exit $status
