# Shared by run.sh and test.sh: install what is missing, then build.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${TALLYMOR_BUILD_DIR:-$ROOT/build}"

PACKAGES=(
  cmake g++ make pkg-config
  qt6-base-dev qt6-charts-dev qt6-translations-l10n libgl-dev
  libfbclient2 firebird-dev firebird3.0-server-core firebird3.0-utils
  firebird3.0-server
  libgtest-dev
  librsvg2-bin dpkg-dev file desktop-file-utils appstream
  fonts-dejavu-core
  locales
)

# The users' locale, and one with a "." point for the number tests.
LOCALES=(ru_RU en_US)

install_missing() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    if [ "$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null)" != "installed" ]; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
}

generate_locales() {
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  for l in "${LOCALES[@]}"; do
    if ! locale -a 2>/dev/null | grep -qix "$l.utf-\?8"; then
      echo "Generating the locale $l.UTF-8"
      "${sudo[@]}" localedef -i "$l" -c -f UTF-8 "$l.UTF-8"
    fi
  done
}

build() {
  cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
  cmake --build "$BUILD" -j2
}
