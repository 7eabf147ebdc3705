#!/usr/bin/env bash
# Makes docs/screenshot.png: builds the viewer, starts it in a copy of the sample folder on a
# private X display, opens the sample Quake 3 player (or else a sample model), turns the text
# overlay on, photographs the window and quits the viewer with Escape.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

if [ "${1:-}" != "--on-display" ]; then
  cmake --preset release >/dev/null
  cmake --build --preset release --target sorva samples
  # CI set: always a private X server, so that the picture does not depend on the desktop.
  CI=1 exec bash scripts/with-xvfb.sh bash scripts/screenshot.sh --on-display
fi

title='^Sorva Build 123$'
work=$(mktemp -d)
pid=""
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

cp -r build/release/samples/. "$work/"
mkdir -p "$work/.config" "$work/.runtime"
chmod 700 "$work/.runtime"
(
  cd "$work"
  XDG_CONFIG_HOME="$work/.config" XDG_RUNTIME_DIR="$work/.runtime" QT_QPA_PLATFORM=xcb SORVA_QT_DIALOGS=1 \
    exec "$root/build/release/sorva"
) >"$work/sorva_output.txt" 2>&1 &
pid=$!

window=$(timeout 20 xdotool search --sync --all --onlyvisible --pid "$pid" --name "$title" | head -n 1)
if [ -z "$window" ]; then
  echo "screenshot: the viewer's window did not appear" >&2
  cat "$work/sorva_output.txt" >&2
  exit 1
fi
sleep 1
xdotool windowfocus --sync "$window"

# Waits for a dialog, types a path into it and confirms.
answer_dialog() {
  timeout 10 xdotool search --sync --onlyvisible --name "$1" >/dev/null
  sleep 0.8
  xdotool type --delay 10 -- "$2"
  sleep 0.3
  xdotool key Return
  sleep 1.5
}

if [ -f "$work/players/sample/lower.md3" ]; then
  xdotool key d
  answer_dialog 'q3_player' "$work/players/sample"
else
  model=$(find "$work" -maxdepth 3 -name '*.md[l23]' | sort | head -n 1)
  if [ -n "$model" ]; then
    xdotool key m
    answer_dialog '^Open Model$' "$model"
  fi
fi

# The overlay: frames per second and the frame number.
xdotool key alt+v
sleep 0.5
xdotool key t
sleep 1.5

eval "$(xdotool getwindowgeometry --shell "$window")"
mkdir -p docs
import -silent -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage docs/screenshot.png
echo "screenshot: docs/screenshot.png (${WIDTH}x${HEIGHT})"

xdotool key Escape
for _ in $(seq 1 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
