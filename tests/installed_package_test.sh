#!/usr/bin/env bash
# Builds the Debian package from the build folder, unpacks it into a
# temporary root, checks its files and control data, and runs the unpacked
# program as an unprivileged user whose settings are in a temporary
# configuration folder: it must open the database named there, not the one
# a Set.ini beside the (read-only) executable names.
# Usage: installed_package_test.sh BUILD_DIR VERSION
set -euo pipefail

BUILD="$1"
VERSION="$2"
ID=org.tallymor.Tallymor

fail() { echo "FAIL: $*" >&2; exit 1; }

WORK="$(mktemp -d)"
PID=
cleanup() {
  if [ -n "$PID" ] && kill -0 "$PID" 2>/dev/null; then kill -KILL "$PID"; fi
  chmod -R u+w "$WORK" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT
chmod 755 "$WORK"

# --- the package ------------------------------------------------------------
cpack -G DEB --config "$BUILD/CPackConfig.cmake" -B "$WORK/pkg" > "$WORK/cpack.log" 2>&1 \
  || { cat "$WORK/cpack.log"; fail "cpack"; }
DEB="$WORK/pkg/tallymor_${VERSION}_amd64.deb"
[ -f "$DEB" ] || fail "no $(basename "$DEB"): $(ls "$WORK/pkg")"

field() { dpkg-deb -f "$DEB" "$1"; }
[ "$(field Package)" = tallymor ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$VERSION" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = amd64 ] || fail "Architecture: $(field Architecture)"
DEPENDS="$(field Depends)"
for dep in libfbclient2 firebird3.0-server-core qt6-translations-l10n qt6-qpa-plugins \
           libqt6widgets6 libqt6gui6 libqt6core6 libqt6charts6 libc6 libstdc++6; do
  tr ',' '\n' <<<"$DEPENDS" | sed 's/ *(.*//; s/^ *//' | grep -qxF "$dep" || fail "Depends lacks $dep: $DEPENDS"
done

# Exactly these files, nothing more (no Set.ini, no library, no test).
EXPECTED="./usr/bin/Tallymor
./usr/bin/tallymor-newdb
./usr/share/applications/$ID.desktop
./usr/share/doc/tallymor/changelog.gz
./usr/share/doc/tallymor/copyright"
for size in 16 22 24 32 48 64 128 256; do
  EXPECTED+=$'\n'"./usr/share/icons/hicolor/${size}x${size}/apps/$ID.png"
done
EXPECTED+=$'\n'"./usr/share/icons/hicolor/scalable/apps/$ID.svg
./usr/share/man/man1/Tallymor.1.gz
./usr/share/man/man1/tallymor-newdb.1.gz
./usr/share/metainfo/$ID.metainfo.xml"
ACTUAL="$(dpkg-deb -c "$DEB" | awk '$1 !~ /^d/ {print $6}' | sort)"
[ "$ACTUAL" = "$(sort <<<"$EXPECTED")" ] \
  || fail "files differ from the expected ones:"$'\n'"$(diff <(sort <<<"$EXPECTED") <(echo "$ACTUAL"))"
# Every entry belongs to root and is readable by all.
BAD="$(dpkg-deb -c "$DEB" | awk '$2 != "root/root" || ($1 !~ /^-rw-r--r--$/ && $1 !~ /^-rwxr-xr-x$/ && $1 !~ /^drwxr-xr-x$/)')"
[ -z "$BAD" ] || fail "owners or modes: $BAD"

ROOT="$WORK/root"
dpkg-deb -x "$DEB" "$ROOT"
for exe in Tallymor tallymor-newdb; do
  file -b "$ROOT/usr/bin/$exe" | grep -q 'ELF.*stripped' && ! file -b "$ROOT/usr/bin/$exe" | grep -q 'not stripped' \
    || fail "$exe is not a stripped executable: $(file -b "$ROOT/usr/bin/$exe")"
done
for size in 16 48 256; do
  file -b "$ROOT/usr/share/icons/hicolor/${size}x${size}/apps/$ID.png" | grep -q "PNG image data, $size x $size" \
    || fail "icon ${size}x${size}"
done
zcat "$ROOT/usr/share/doc/tallymor/changelog.gz" | head -1 | grep -q "^tallymor ($VERSION)" || fail "changelog version"
desktop-file-validate "$ROOT/usr/share/applications/$ID.desktop" || fail "desktop-file-validate"
grep -qx 'Categories=Office;Finance;' "$ROOT/usr/share/applications/$ID.desktop" || fail "categories"
grep -qx 'Name\[ru\]=Таллимор' "$ROOT/usr/share/applications/$ID.desktop" || fail "Russian name"
appstreamcli validate --no-net "$ROOT/usr/share/metainfo/$ID.metainfo.xml" || fail "appstreamcli validate"
for page in Tallymor tallymor-newdb; do
  zcat "$ROOT/usr/share/man/man1/$page.1.gz" | grep -qi "^\.TH $page 1 " || fail "man page $page"
done

# --- the unpacked program, as an unprivileged user --------------------------
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  # nobody: no home, no groups; the folders it needs are handed to it.
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups --)
  OWNER=65534:65534
else
  OWNER="$(id -u):$(id -g)"
fi
HOME_DIR="$WORK/home"
CONFIG="$WORK/config"
mkdir -p "$HOME_DIR/Документы" "$CONFIG"
chown -R "$OWNER" "$HOME_DIR" "$CONFIG"
as_user+=(env -i PATH=/usr/bin:/bin HOME="$HOME_DIR" XDG_CONFIG_HOME="$CONFIG"
          LANG=ru_RU.UTF-8 LC_ALL=ru_RU.UTF-8 QT_QPA_PLATFORM=offscreen TZ=UTC)
run_as_user() { "${as_user[@]}" "$@"; }
[ "$(run_as_user id -u)" != 0 ] || fail "still root"

DB="$HOME_DIR/Документы/дом.fdb"
DECOY="$HOME_DIR/Документы/не та.fdb"
run_as_user "$ROOT/usr/bin/tallymor-newdb" --demo "$DB" || fail "tallymor-newdb $DB"
run_as_user "$ROOT/usr/bin/tallymor-newdb" "$DECOY" || fail "tallymor-newdb $DECOY"
# The user's settings, as the program writes them (code page 1251, CRLF), and
# a Set.ini beside the executable that a writable folder would make it read.
mkdir "$CONFIG/tallymor"
printf '[DataBase]\r\nPath=%s\r\n' "$DB" | iconv -f UTF-8 -t CP1251 > "$CONFIG/tallymor/Set.ini"
chown -R "$OWNER" "$CONFIG/tallymor"
printf '[DataBase]\r\nPath=%s\r\n' "$DECOY" | iconv -f UTF-8 -t CP1251 > "$ROOT/usr/bin/Set.ini"
chmod 555 "$ROOT/usr/bin" # as installed: not the user's to write
SETTINGS_BEFORE="$(md5sum < "$CONFIG/tallymor/Set.ini")"

# Not through the function, so that $! is the program itself.
"${as_user[@]}" "$ROOT/usr/bin/Tallymor" > "$WORK/program.log" 2>&1 &
PID=$!
# The files the program holds open: the embedded engine keeps the database's.
open_files() { for fd in "/proc/$PID/fd/"*; do readlink "$fd" || true; done; }
opened=
for _ in $(seq 1 300); do
  kill -0 "$PID" 2>/dev/null || { cat "$WORK/program.log"; fail "the program ended by itself"; }
  if open_files | grep -qxF -- "$DB"; then opened=1; break; fi
  sleep 0.1
done
[ -n "$opened" ] || { cat "$WORK/program.log"; fail "the program did not open $DB within 30 s"; }
! open_files | grep -qxF -- "$DECOY" || fail "the program opened the Set.ini beside the executable"
# Ended from outside, it ends as "Выход" does, with no error.
kill -TERM "$PID"
status=0
wait "$PID" || status=$?
PID=
[ "$status" -eq 0 ] || { cat "$WORK/program.log"; fail "exit status $status after SIGTERM"; }
[ "$(md5sum < "$CONFIG/tallymor/Set.ini")" = "$SETTINGS_BEFORE" ] || fail "the settings changed"
[ -z "$(find "$HOME_DIR" -name Set.ini)" ] || fail "a Set.ini in the home: $(find "$HOME_DIR" -name Set.ini)"
echo "installed package: files, control data and the unpacked program as $(run_as_user id -un) are as expected"
