#!/usr/bin/env bash
# Installs what is missing, builds, and makes the Debian package
# build/tallymor_<version>_amd64.deb from the same build folder; checks its
# menu entry, AppStream data and the whole package (lintian).
# Install it with: sudo apt-get install ./build/tallymor_<version>_amd64.deb
source "$(dirname "$0")/common.sh"

PACKAGES+=(lintian)
install_missing
generate_locales
build -DTALLYMOR_TESTS=OFF

(cd "$BUILD" && cpack -G DEB -B "$BUILD")
VERSION="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD/CMakeCache.txt")"
DEB="$BUILD/tallymor_${VERSION}_amd64.deb"

echo "Checking $DEB"
desktop-file-validate "$ROOT/packaging/org.tallymor.Tallymor.desktop"
appstreamcli validate --no-net "$BUILD/packaging/org.tallymor.Tallymor.metainfo.xml"
# Lintian refuses nothing but says so when run as root.
lintian --fail-on error "$DEB"
echo "Built $DEB"
echo "Install it with: sudo apt-get install $DEB"
