#!/bin/sh
# Checks docs/quillet.1: groff (and man, where man-db is installed) render it
# without a single warning, and its text names every option spelling that the
# parser declares in src/cli/options.cpp, every CRC name, every hash name and
# both sort orders, so the page cannot fall behind the command line.
#
# Usage: check_manpage.sh SOURCE_DIR
set -u

src=${1:?usage: check_manpage.sh SOURCE_DIR}
page=$src/docs/quillet.1
options=$src/src/cli/options.cpp
status=0

fail() {
  printf 'check_manpage: %s\n' "$*" >&2
  status=1
}

for f in "$page" "$options"; do
  [ -r "$f" ] || { fail "cannot read $f"; exit 1; }
done
if ! command -v groff >/dev/null 2>&1; then
  fail "groff is not installed (scripts/install-deps installs groff-base)"
  exit 1
fi

# 1. Rendering: no warning, no error.
out=$(groff -ww -man -z "$page" 2>&1)
rc=$?
if [ "$rc" -ne 0 ] || [ -n "$out" ]; then
  fail "groff -ww -man -z exited with $rc and printed:"
  printf '%s\n' "$out" >&2
fi

if command -v man >/dev/null 2>&1; then
  out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings=w -l -Tutf8 "$page" 2>&1 >/dev/null)
  rc=$?
  if [ "$rc" -ne 0 ] || [ -n "$out" ]; then
    fail "man --warnings=w -l -Tutf8 exited with $rc and printed:"
    printf '%s\n' "$out" >&2
  fi
else
  echo "check_manpage: man is not installed; rendered with groff only"
fi

# 2. Coverage. The page as plain text on one line, without bold or underline.
text=" $(groff -man -Tascii -P-cbou "$page" 2>/dev/null | tr '\n' ' ') "

# True when $1 appears in the text as a whole word: not as part of a longer
# option or name ("--hash" inside "--hashSecret" does not count).
documented() {
  word=$(printf '%s' "$1" | sed 's/[][\\.*^$/]/\\&/g')
  printf '%s' "$text" | grep -Eq -- "(^|[^A-Za-z0-9/_-])$word([^A-Za-z0-9/_-]|\$)"
}

# Every option spelling: the name of each declaration call such as
# Flag("verbose", ...) or Text("include", ...), and the help option's long and
# short names.
spellings=$( {
  grep -oE '[A-Z][A-Za-z]*\("[A-Za-z][A-Za-z0-9]*"' "$options" | sed -E 's/.*"(.*)"/--\1/'
  sed -n 's/.*\.name = "\([A-Za-z][A-Za-z0-9]*\)".*/--\1/p' "$options"
  sed -n "s/.*\\.shortName = '\\(.\\)'.*/-\\1/p" "$options"
} | sort -u)

# The allowed values of the choice constant $1 (its string literals joined,
# split at commas and trimmed), without "" and "none".
choices() {
  awk -v name="$1" '
    !on && (start = index($0, "constexpr std::string_view " name " =")) {
      on = 1
      $0 = substr($0, start)
      sub(/^[^=]*=/, "")
    }
    on {
      line = $0
      while (match(line, /"[^"]*"/)) {
        acc = acc substr(line, RSTART + 1, RLENGTH - 2)
        line = substr(line, RSTART + RLENGTH)
      }
      if (line ~ /;/) on = 0
    }
    END { print acc }' "$options" |
    tr ',' '\n' | sed 's/^[[:space:]]*//; s/[[:space:]]*$//' | grep -v -e '^$' -e '^none$'
}
crcs=$(choices kCrcChoices)
hashes=$(choices kHashChoices)
sorts=$(choices kSortChoices)

# The lists must have been read at all, or the checks below would pass on nothing.
count() { printf '%s\n' "$1" | grep -c .; }
[ "$(count "$crcs")" -eq 47 ] || fail "read $(count "$crcs") CRC names from $options, expected 47"
[ "$(count "$hashes")" -eq 12 ] || fail "read $(count "$hashes") hash names from $options, expected 12"
[ "$(count "$sorts")" -eq 2 ] || fail "read $(count "$sorts") sort orders from $options, expected 2"
[ "$(count "$spellings")" -ge 15 ] || fail "read only $(count "$spellings") option spellings from $options"
for must in --crc --jobs --hashSecretFile -h; do
  printf '%s\n' "$spellings" | grep -qx -- "$must" || fail "the option $must was not found in $options"
done

missing=""
for word in $spellings --version $crcs $hashes $sorts; do
  documented "$word" || missing="$missing $word"
done
[ -z "$missing" ] || fail "not documented in $page:$missing"

[ "$status" -eq 0 ] && echo "check_manpage: $page renders cleanly and documents every option and name"
exit "$status"
