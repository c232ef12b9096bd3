# Sourced by scripts/run and scripts/test: installs the Debian packages that
# are missing (one apt-get, skipped when all are present), then configures and
# builds into build/ (Release, all cores): everything, or only the targets the
# sourcing script names in build_targets.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
packages=(cmake g++ make ninja-build pkg-config git qt6-base-dev libqscintilla2-qt6-dev libgl-dev
          googletest libgtest-dev libgmock-dev libbenchmark-dev
          ldc gdc gdb fonts-liberation2 xvfb xauth imagemagick universal-ctags)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# A build folder made by another generator cannot be reused by Ninja.
if [ -f "$top/build/CMakeCache.txt" ] && ! grep -q '^CMAKE_GENERATOR:INTERNAL=Ninja$' "$top/build/CMakeCache.txt"; then
  rm -rf "$top/build"
fi
cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=Release ${KESTRUNE_CMAKE_ARGS:-} >/dev/null
jobs=${KESTRUNE_JOBS:-$(nproc)}
targets=()
for t in ${build_targets:-}; do targets+=(--target "$t"); done
cmake --build "$top/build" -j"$jobs" "${targets[@]}"
