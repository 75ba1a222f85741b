#!/usr/bin/env bash
# Installs what is missing, builds, creates the demo database and Set.ini
# beside the executable when they are missing, and starts Tallymor on it
# (embedded Firebird, no server).
source "$(dirname "$0")/common.sh"

install_missing
build -DTALLYMOR_TESTS=OFF

APP_DIR="$BUILD/app"
DEMO="$APP_DIR/demo.fdb"
if [ ! -e "$DEMO" ]; then
  "$BUILD/tools/tallymor-newdb" --demo "$DEMO"
fi
if [ ! -e "$APP_DIR/Set.ini" ]; then
  printf '[DataBase]\nPath=%s\n' "$DEMO" > "$APP_DIR/Set.ini"
fi
exec "$APP_DIR/Tallymor"
