#!/usr/bin/env bash
# Installs what is missing, builds and runs every test; non-zero on any failure.
source "$(dirname "$0")/common.sh"

install_missing
generate_locales
build -DTALLYMOR_TESTS=ON
cd "$BUILD"
ctest --output-on-failure -j2
