#!/usr/bin/env bash
# Builds the Debian package from the build and runs lintian on it: no error
# may remain; warnings are listed.
set -euo pipefail
build=$1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
# The package installs under /usr whatever prefix the build was configured with.
cpack --config "$build/CPackConfig.cmake" -B "$out" -D CPACK_PACKAGING_INSTALL_PREFIX=/usr >/dev/null
deb=$(ls "$out"/*.deb)
dpkg-deb --info "$deb" | sed -n '/Package:/,$p'
contents=$(dpkg-deb --contents "$deb" | awk '{print $6}' | sort)
echo "$contents"
# The manual pages in English and in German.
for page in sorvane-setup sorvanectl; do
  for dir in man1 de/man1; do
    grep -qx "./usr/share/man/$dir/$page.1.gz" <<<"$contents" ||
      { echo "the package has no usr/share/man/$dir/$page.1.gz" >&2; exit 1; }
  done
done
# Qt loads its SQLite driver as a plugin, which no shared library pulls in.
grep -q 'libqt6sql6-sqlite' <<<"$(dpkg-deb -f "$deb" Depends)" ||
  { echo "the package does not depend on Qt's SQLite driver" >&2; exit 1; }
grep -q 'libqt6charts6' <<<"$(dpkg-deb -f "$deb" Depends)" ||
  { echo "the package does not depend on Qt Charts" >&2; exit 1; }
# The dialogs' buttons come in the window's language from Qt's own translations.
grep -q 'qt6-translations-l10n' <<<"$(dpkg-deb -f "$deb" Recommends)" ||
  { echo "the package does not recommend Qt's translations" >&2; exit 1; }
# Lintian wants a user; root runs it all the same, with a warning of its own.
status=0
report=$(lintian --fail-on error --tag-display-limit 0 "$deb" 2>&1) || status=$?
echo "$report" | grep -v "running with root privileges" || true
[ "$status" -eq 0 ] || { echo "lintian reports errors" >&2; exit 1; }
