#!/usr/bin/env bash
# The one list of Debian packages Sorva needs to build, run, test, benchmark and fuzz.
# Installs whatever of it is missing (as root, or through sudo). Safe to run again.
#
#   scripts/deps.sh            install what is missing
#   scripts/deps.sh --check [BUILD_DIR]
#       after a build (default build/release): every file the build took from the system (the
#       CMake files configure read, every header compiled, every shared library the programs
#       load) must belong to a package of this list or to one that those pull in through
#       Depends or Pre-Depends. Names each package that is missing from the list; exit 1 then.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  # build
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  # the viewer: Qt 6 Widgets, OpenGL 1.1 + GLU, JPEG decoding, the display-mode switch
  qt6-base-dev libgl-dev libglu1-mesa-dev libegl-dev libegl-mesa0 libgl1-mesa-dri
  libjpeg62-turbo-dev libpng-dev libx11-dev libxrandr-dev
  # Quake archives (.pk3 zip files, .pak PACK files) behind the file layer
  libphysfs-dev
  # sample folder: font atlas from a free font
  libfreetype-dev fonts-dejavu-core
  # tests: GoogleTest, an X server without a screen, XTest input, screenshots, image oracle
  libgtest-dev libgmock-dev xvfb xauth xdotool x11-utils imagemagick
  # desktop files: the desktop entry and metainfo checkers
  desktop-file-utils appstream
  # benchmarks: Google Benchmark and the peer model importer
  libbenchmark-dev libassimp-dev
)


SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

check_build() {
  local build="${1:-build/release}"
  local src
  src=$(pwd -P)
  if [ ! -f "$build/build.ninja" ]; then
    echo "deps --check: no build in $build (build first)" >&2
    return 1
  fi
  build=$(cd "$build" && pwd -P)
  local work
  work=$(mktemp -d "${TMPDIR:-/tmp}/sorva-deps.XXXXXX")
  trap 'rm -rf "$work"' RETURN
  [ -n "${DEPS_CHECK_KEEP:-}" ] && trap - RETURN && echo "deps --check: work files in $work"

  # 1. The CMake files configure reads: a traced configure of the same build folder.
  cmake -S "$src" -B "$build" --trace-expand --trace-format=json-v1 --trace-redirect="$work/trace.json" \
    >/dev/null 2>&1 || { echo "deps --check: configure failed" >&2; return 1; }
  grep -o '"file":"[^"]*"' "$work/trace.json" | sed 's/^"file":"//; s/"$//' >"$work/files"
  # 2. Every header the compiler read (ninja keeps the compiler's dependency lists).
  ninja -C "$build" -t deps | awk '/^    /{print $1}' >>"$work/files"
  # 3. Every shared library the built programs load.
  while IFS= read -r exe; do
    if [ "$(head -c 4 "$exe" | od -An -c | tr -d ' ')" = '177ELF' ]; then
      ldd "$exe" 2>/dev/null | awk '/=> \//{print $3} /^\t\//{print $1}' >>"$work/files"
    fi
  done < <(find "$build" -type f -perm -u+x ! -name '*.so*' ! -name '*.sh')

  # Only what comes from the system: not the source tree, not the build tree.
  sort -u "$work/files" | grep '^/' | grep -v -e "^$src/" -e "^$build/" | while IFS= read -r f; do
    realpath -s -m "$f"
  done | sort -u >"$work/system_files"

  # Which package owns each file, from dpkg's own lists (merged /usr: a file may be listed
  # under /lib or /usr/lib, and may be reached through a symbolic link).
  awk 'FNR == 1 { pkg = FILENAME; sub(/.*\//, "", pkg); sub(/\.list$/, "", pkg); sub(/:.*/, "", pkg) }
       { owner[$0] = pkg }
       END { while ((getline f < "/dev/stdin") > 0) {
               alt = f; if (alt ~ /^\/usr\//) sub(/^\/usr/, "", alt); else alt = "/usr" f
               cmd = "realpath -m \"" f "\""; cmd | getline real; close(cmd)
               if (f in owner) print owner[f], f
               else if (alt in owner) print owner[alt], f
               else if (real in owner) print owner[real], f
               else print "-", f
             } }' /var/lib/dpkg/info/*.list <"$work/system_files" >"$work/owners"

  # The packages this list brings in: itself and everything reached through Depends and
  # Pre-Depends.
  apt-cache show cmake >/dev/null 2>&1 || $SUDO apt-get update -qq
  apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks --no-replaces \
    --no-enhances "${PACKAGES[@]}" 2>/dev/null | awk '/^[^ ]/{print}' | sed 's/^<//; s/>$//; s/:.*//' \
    | sort -u >"$work/closure"

  local failed=0
  local unowned
  unowned=$(awk '$1 == "-" {print "  " $2}' "$work/owners")
  if [ -n "$unowned" ]; then
    echo "deps --check: files the build took that no Debian package owns:"
    echo "$unowned"
    failed=1
  fi
  local missing_pkgs
  missing_pkgs=$(awk '$1 != "-" {print $1}' "$work/owners" | sort -u | comm -23 - "$work/closure")
  if [ -n "$missing_pkgs" ]; then
    for p in $missing_pkgs; do
      echo "deps --check: package $p is not in scripts/deps.sh (nor pulled in by it); the build takes:"
      awk -v p="$p" '$1 == p {print "  " $2}' "$work/owners" | head -3
    done
    failed=1
  fi
  local files packages
  files=$(wc -l <"$work/owners")
  packages=$(awk '$1 != "-" {print $1}' "$work/owners" | sort -u | wc -l)
  if [ "$failed" -ne 0 ]; then
    echo "deps --check: FAILED ($files system files from $packages packages)"
    return 1
  fi
  echo "deps --check: ok ($files system files from $packages packages, all from the list or its dependencies)"
}

if [ "${1:-}" = "--check" ]; then
  check_build "${2:-build/release}"
  exit $?
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
