#!/usr/bin/env bash
# Installs the build into a temporary DESTDIR and checks what a desktop and a
# user will find there: valid desktop entry and metainfo, every file they
# name, manual pages in English and German that render without warnings and
# that man finds for the locale, and --help and --version without a display.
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

# Each page as man shows it; groff's and man's warnings go to standard error.
render() { LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l "$1"; }
check_page() { # file, then the sections it must have
  local file=$1 text warnings section
  shift
  [ -f "$file" ] || fail "man page $file is not installed"
  warnings=$(render "$file" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man page $file: $warnings"
  text=$(render "$file" 2>/dev/null)
  for section in "$@"; do
    grep -q "^$section\$" <<<"$text" || fail "$file has no $section"
  done
  # The version filled in, the same in every language.
  grep -q "^sorvane-setup $version " <<<"$text" || fail "$file does not give version $version"
}
version=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/bin/sorvanectl" --version)
version=${version#sorvanectl }
for page in sorvane-setup sorvanectl; do
  check_page "$root/share/man/man1/$page.1.gz" NAME SYNOPSIS DESCRIPTION OPTIONS FILES ENVIRONMENT EXAMPLES
  # The German translation, its sections German too and no English one left.
  de="$root/share/man/de/man1/$page.1.gz"
  check_page "$de" BEZEICHNUNG ÜBERSICHT BESCHREIBUNG OPTIONEN DATEIEN UMGEBUNGSVARIABLEN BEISPIELE
  english=$(grep -E '^(NAME|SYNOPSIS|DESCRIPTION|OPTIONS|FILES|ENVIRONMENT|EXAMPLES|SEE ALSO)$' <<<"$(render "$de" 2>/dev/null)") &&
    fail "$de has English sections: $english"
done
check_page "$root/share/man/man1/sorvanectl.1.gz" "EXIT STATUS" "SEVERAL BOXES"
check_page "$root/share/man/de/man1/sorvanectl.1.gz" EXIT-STATUS "MEHRERE BOXEN"

# man finds the German page where the locale is German (also Austrian, and
# through LANGUAGE), the English one otherwise. The German locales are made
# here, so that the test needs none installed.
locales="$dest/locales"
mkdir -p "$locales"
for locale in de_DE de_AT; do
  localedef -i "$locale" -f UTF-8 "$locales/$locale.UTF-8" || fail "localedef $locale"
done
# The manual page man finds for sorvanectl, and anything man says on standard error.
found() {
  env -u LC_ALL -u LC_MESSAGES -u LANGUAGE -u LANG LOCPATH="$locales" MANPATH="$root/share/man" "$@" \
    man -w sorvanectl 2>&1
}
for setting in LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8 "LANGUAGE=de LANG=C.UTF-8" LC_MESSAGES=de_AT.UTF-8; do
  # shellcheck disable=SC2086 # each setting is one or two assignments
  page=$(found $setting)
  [ "$page" = "$root/share/man/de/man1/sorvanectl.1.gz" ] || fail "man under $setting found: $page"
done
for setting in LANG=C.UTF-8 LANG=C; do
  page=$(found $setting)
  [ "$page" = "$root/share/man/man1/sorvanectl.1.gz" ] || fail "man under $setting found: $page"
done
shown=$(env -u LC_ALL -u LANGUAGE LOCPATH="$locales" MANPATH="$root/share/man" LANG=de_DE.UTF-8 MANWIDTH=80 \
  man sorvanectl 2>&1)
grep -q "Sorvane-Zeitquellen aus einer Shell einrichten und prüfen" <<<"$shown" ||
  fail "man sorvanectl under LANG=de_DE.UTF-8 shows: $(head -5 <<<"$shown")"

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
