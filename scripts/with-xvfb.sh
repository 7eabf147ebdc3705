#!/usr/bin/env bash
# Runs a command with an X display: the current one if there is one, else a private Xvfb on a
# display number the server picks itself, so that runs side by side never share a screen.
set -euo pipefail
if [ -n "${DISPLAY:-}" ] && [ -z "${CI:-}" ] && xdpyinfo >/dev/null 2>&1; then
  exec "$@"
fi
run_dir=$(mktemp -d "${TMPDIR:-/tmp}/sorva-xvfb.XXXXXX")
# -noreset: by default the server starts over whenever its last client leaves, and a viewer
# started by the next test in that moment cannot connect ("could not connect to display").
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$run_dir/display" >"$run_dir/xvfb.log" 2>&1 &
xvfb_pid=$!
trap 'kill $xvfb_pid 2>/dev/null || true; rm -rf "$run_dir"' EXIT
n=""
for _ in $(seq 1 100); do
  n=$(tr -dc '0-9' <"$run_dir/display" || true)
  if [ -n "$n" ]; then break; fi
  sleep 0.1
done
if [ -z "$n" ]; then
  echo "ERROR: Xvfb did not start" >&2
  cat "$run_dir/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":${n}"
for _ in $(seq 1 100); do
  if xdpyinfo >/dev/null 2>&1; then break; fi
  sleep 0.1
done
"$@"
