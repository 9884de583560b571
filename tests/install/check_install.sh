#!/usr/bin/env bash
# Installs the build into a temporary DESTDIR and checks what a desktop and a
# user will find there: valid desktop entry and metainfo, every file they
# name, manual pages that render without warnings, and --help and --version
# without a display.
set -euo pipefail
build=$1
dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT
DESTDIR="$dest" cmake --install "$build" --prefix /usr >/dev/null
root="$dest/usr"
fail() { echo "FAIL: $*" >&2; exit 1; }

desktop="$root/share/applications/org.sorvane.setup.desktop"
metainfo="$root/share/metainfo/org.sorvane.setup.metainfo.xml"
desktop-file-validate "$desktop" || fail "desktop entry"
appstreamcli validate --no-net "$metainfo" || fail "metainfo"

# What the entry and the metainfo name.
exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
[ -x "$root/bin/$exec_name" ] || fail "Exec=$exec_name is not installed"
icon=$(sed -n 's/^Icon=//p' "$desktop")
for f in 48x48/apps/$icon.png 128x128/apps/$icon.png scalable/apps/$icon.svg; do
  [ -s "$root/share/icons/hicolor/$f" ] || fail "icon $f"
done
grep -q "<icon type=\"stock\">$icon</icon>" "$metainfo" || fail "metainfo icon"
launchable=$(sed -n 's:.*<launchable type="desktop-id">\(.*\)</launchable>.*:\1:p' "$metainfo")
[ -f "$root/share/applications/$launchable" ] || fail "launchable $launchable"
for binary in $(sed -n 's:.*<binary>\(.*\)</binary>.*:\1:p' "$metainfo"); do
  [ -x "$root/bin/$binary" ] || fail "binary $binary"
done
# The published screenshot is the picture the package carries.
for image in $(sed -n 's:.*<image>\(.*\)</image>.*:\1:p' "$metainfo"); do
  [ -s "$root/share/sorvane-setup/$(basename "$image")" ] || fail "screenshot $image"
done
python3 -c 'import struct,sys
for path, size in [(sys.argv[1], 48), (sys.argv[2], 128)]:
    w, h = struct.unpack(">II", open(path, "rb").read()[16:24])
    assert (w, h) == (size, size), (path, w, h)' \
  "$root/share/icons/hicolor/48x48/apps/$icon.png" "$root/share/icons/hicolor/128x128/apps/$icon.png" \
  || fail "icon sizes"
[ -f "$root/share/doc/sorvane-setup/README.md" ] || fail "README"

for page in sorvane-setup sorvanectl; do
  file="$root/share/man/man1/$page.1.gz"
  [ -f "$file" ] || fail "man page $page"
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$file" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man page $page: $warnings"
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS FILES EXAMPLES; do
    grep -q "^$section" <<<"$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$file" 2>/dev/null)" || fail "$page has no $section"
  done
done
grep -q "^EXIT STATUS" <<<"$(LC_ALL=C.UTF-8 man -l "$root/share/man/man1/sorvanectl.1.gz" 2>/dev/null)" ||
  fail "sorvanectl has no EXIT STATUS"

# Both programs answer without a display and give the one version.

headless=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM)
for program in sorvane-setup sorvanectl; do
  grep -q "sorvane" <<<"$("${headless[@]}" "$root/bin/$program" --help)" || fail "$program --help"
done
v1=$("${headless[@]}" "$root/bin/sorvane-setup" --version)
v2=$("${headless[@]}" "$root/bin/sorvanectl" --version)
[ "${v1#sorvane-setup }" = "${v2#sorvanectl }" ] || fail "versions differ: $v1 / $v2"
# -v is --version too, answered without a display rather than opening the window.
v3=$(timeout 10 "${headless[@]}" "$root/bin/sorvane-setup" -v) || fail "sorvane-setup -v did not answer"
[ "$v3" = "$v1" ] || fail "sorvane-setup -v gave: $v3"
# The translations travel inside both programs; the menu entry and the
# metainfo have their German name and summary.
for program in sorvane-setup sorvanectl; do
  grep -q "^Aufruf:" <<<"$(LANG=de_DE.UTF-8 "${headless[@]}" "$root/bin/$program" --help)" ||
    fail "$program --help is not German under LANG=de_DE.UTF-8"
done
grep -q '^Name\[de\]=' "$desktop" && grep -q '^Comment\[de\]=' "$desktop" || fail "desktop entry has no German"
grep -q '<name xml:lang="de">' "$metainfo" && grep -q '<summary xml:lang="de">' "$metainfo" ||
  fail "metainfo has no German"

# A copy in a folder of its own that can be written keeps its settings beside it.
home=$(mktemp -d)
printf '[Comport]\n1=/nonexistent/portable-device\n' >"$root/bin/sorvane-setup.ini"
out=$(HOME="$home" "${headless[@]}" "$root/bin/sorvanectl" read 2>&1) && fail "read without a device"
rm -rf "$home"
grep -q "/nonexistent/portable-device" <<<"$out" || fail "portable settings not used: $out"
echo "installed files check out"
