#!/usr/bin/env bash
# The manual pages' translations are complete and in step with the English
# pages: every message of every po/LL.po translated, none fuzzy or left over,
# and the template made afresh from the current .1.in files holds no text that
# the committed template or a translation lacks.
set -euo pipefail
man_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

shopt -s nullglob
po_files=("$man_dir"/po/*.po)
[ ${#po_files[@]} -gt 0 ] || fail "no translation in $man_dir/po"
for po in "${po_files[@]}"; do
  lang=$(basename "$po" .po)
  stats=$(LC_ALL=C msgfmt --check --statistics -o /dev/null "$po" 2>&1) || fail "$lang.po: $stats"
  grep -Eq 'untranslated|fuzzy' <<<"$stats" && fail "$lang.po is not finished: $stats"
  grep -q '^#~' "$po" && fail "$lang.po keeps translations of texts the pages no longer have (#~)"
  echo "$lang.po: $stats"
done

# The template as po4a makes it from the pages as they are now.
cp -r "$man_dir/." "$work/"
(cd "$work" && po4a --no-translations --force po4a.cfg >/dev/null) || fail "po4a could not read the pages"
fresh="$work/po/sorvane-man.pot"
LC_ALL=C msgcmp --use-untranslated "$man_dir/po/sorvane-man.pot" "$fresh" ||
  fail "po/sorvane-man.pot is behind the pages: run 'cmake --build build --target update_man_translations'"
for po in "${po_files[@]}"; do
  lang=$(basename "$po" .po)
  # Every text of the pages translated (msgcmp counts a fuzzy or empty one as missing) ...
  LC_ALL=C msgcmp "$po" "$fresh" || fail "$lang.po lacks translations of the current pages"
  # ... and none of texts the pages no longer have.
  LC_ALL=C msgcmp --use-untranslated "$fresh" "$po" || fail "$lang.po translates texts the pages no longer have"
done
echo "manual page translations complete and current"
