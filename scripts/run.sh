#!/usr/bin/env bash
# Installs what is missing, builds, creates the demo database and Set.ini
# beside the executable when they are missing, and starts Tallymor on it
# (embedded Firebird, no server).
source "$(dirname "$0")/common.sh"

install_missing
generate_locales
build -DTALLYMOR_TESTS=OFF

APP_DIR="$BUILD/app"
DEMO="$APP_DIR/demo.fdb"
if [ ! -e "$DEMO" ]; then
  "$BUILD/tools/tallymor-newdb" --demo "$DEMO"
fi
if [ ! -e "$APP_DIR/Set.ini" ]; then
  # The program reads Set.ini in code page 1251, as it writes it.
  printf '[DataBase]\nPath=%s\n' "$DEMO" | iconv -f UTF-8 -t CP1251 > "$APP_DIR/Set.ini"
fi
exec "$APP_DIR/Tallymor"
