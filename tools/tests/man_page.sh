#!/usr/bin/env bash
# Checks one manual page of kalder:
#   man_page.sh KALDER PAGE
# It must render with no groff warning at all and within 80 columns, its NAME
# line must give a whatis entry, and every option that the --help of its
# commands lists must be in it, both forms together as the help pairs them
# ("-b, --baud"), so must every form of an operand the help lists (SOURCE: "a
# serial device, ..., tcp:HOST:PORT") and each command's usage line, in the
# SYNOPSIS, so that the page and the program cannot drift apart. kalder-CMD.1 is held to 'kalder CMD
# --help'; kalder.1 to 'kalder --help' and the --help of every command that
# lists. Each --option the page names must be one the program has.
# Exit status 77 (skipped) without groff.
set -u
# shellcheck disable=SC2034 # help_options.sh runs $KALDER
KALDER=$1
page=$2
. "${BASH_SOURCE%/*}/help_options.sh"

if ! command -v groff >/dev/null; then
  echo "SKIPPED: groff is not installed (Debian package groff-base)"
  exit 77
fi

failed=0
fail() { echo "$page: $*"; failed=1; }

# -t: tbl, for the pages with tables; -ww: every warning.
warnings=$(groff -man -t -Tutf8 -ww -z "$page" 2>&1)
[ -z "$warnings" ] || fail "groff warnings:"$'\n'"$warnings"

# At MANWIDTH=80 no line runs past the 80th column (an example is not filled:
# a long one is broken as a shell line is, with a backslash).
wide=$(groff -man -t -Tutf8 -P-cbou -rLL=80n "$page" 2>/dev/null | LC_ALL=C.UTF-8 grep -E '^.{81,}')
[ -z "$wide" ] || fail "lines wider than 80 columns:"$'\n'"$wide"

# The whatis entry apropos and lintian read, from man-db when it is there.
if command -v lexgrog >/dev/null; then
  lexgrog "$page" >/dev/null || fail "no whatis entry in its NAME section"
fi

# Plain ASCII text, one paragraph a line (no hyphenation, no line breaks inside
# an option), no bold or underline overstriking.
text=$(groff -man -t -Tascii -P-cbou -rLL=2000n -rHY=0 "$page" 2>/dev/null)
has_word() {  # the word $1, not as part of a longer option or word
  grep -qE -- "(^|[^-[:alnum:]])$1([^-[:alnum:]]|\$)" <<<"$text"
}

name=$(basename "$page" .1)
case "$name" in
  kalder) mapfile -t commands < <(echo; help_commands) ;;
  kalder-*) commands=("${name#kalder-}") ;;
  *) echo "$page: not a page of kalder"; exit 1 ;;
esac

for command in "${commands[@]}"; do
  options=$(help_options ${command:+"$command"})
  [ -n "$options" ] || fail "'kalder $command --help' lists no option"
  while read -r short long; do
    if [ -n "$long" ]; then
      grep -qF -- "$short, $long" <<<"$text" || fail "no '$short, $long' (kalder $command)"
    else
      has_word "$short" || fail "no '$short' (kalder $command)"
    fi
  done <<<"$options"
done

# The forms of an operand the help lists (SOURCE: a serial device, ...,
# tcp:HOST:PORT), each in the page in the help's words, case and line breaks
# aside; and each command's usage line in the SYNOPSIS, its words in order.
lower=$(tr '[:upper:]' '[:lower:]' <<<"$text" | tr -s ' ')
synopsis=$(awk '/^synopsis/ { in_it = 1; next } /^[^ ]/ { in_it = 0 } in_it && NF' <<<"$lower")
in_order() {  # the words of $1 appear in this order among those of $2
  awk -v want="$1" -v have="$2" 'BEGIN {
    n = split(want, w, " "); m = split(have, h, " "); j = 1
    for (i = 1; i <= m && j <= n; i++) if (h[i] == w[j]) j++
    exit !(j > n) }'
}
for command in "${commands[@]}"; do
  [ -n "$command" ] || continue
  while read -r form; do
    [ -z "$form" ] && continue
    form=$(tr '[:upper:]' '[:lower:]' <<<"$form")
    grep -qF -- "$form" <<<"$lower" || fail "no source form '$form' (kalder $command --help)"
  done < <(help_forms "$command")
  usage=$(help_usage "$command" | tr '[:upper:]' '[:lower:]')
  found=0
  while read -r line; do
    if in_order "$usage" "$line"; then found=1; break; fi
  done <<<"$synopsis"
  [ "$found" = 1 ] || fail "SYNOPSIS has no '$usage' (kalder $command --help)"
done

# The other way: no option the program has lost.
known=$({
  help_options
  for command in $(help_commands); do help_options "$command"; done
} | tr ' ' '\n' | sort -u)
for option in $(grep -oE -- '(^|[^-[:alnum:]])--[[:alnum:]][-[:alnum:]]*' <<<"$text" |
                sed -E 's/^[^-]//' | sort -u); do
  grep -qxF -- "$option" <<<"$known" || fail "names '$option', which no --help lists"
done

[ "$failed" = 0 ] && echo "$page: renders clean, all options, operand forms and usages of its commands are in it"
exit "$failed"
