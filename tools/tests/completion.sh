#!/usr/bin/env bash
# Checks kalder's bash completion:
#   completion.sh KALDER COMPLETION-FILE
# The file, sourced alone, registers _kalder for kalder. Each command's options
# as offered are exactly those its --help lists, the commands those of
# 'kalder --help', and the units of convert those of 'kalder convert --help',
# TO from FROM's family only; so none can drift from the program. The values
# offered for options are ones kalder accepts; monitor's SOURCE is completed
# with serial devices, files and the tcp: and udp: prefixes.
set -u
KALDER=$1
FILE=$2
. "${BASH_SOURCE%/*}/help_options.sh"

registered=$(bash -c 'source "$1" && complete -p kalder' _ "$FILE" 2>&1)
if [ "$registered" != "complete -F _kalder kalder" ]; then
  echo "sourcing $FILE registers: '$registered'"
  exit 1
fi
# shellcheck source=/dev/null
source "$FILE"

failed=0
fail() { echo "$*"; failed=1; }

# The words offered for the command line "$@", whose last word is the one
# being completed; sorted, one a line.
offered() {
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMPREPLY=()
  _kalder
  printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | sort -u
}
lines() { tr ' ' '\n' <<<"$*" | sed '/^$/d' | sort -u; }
flat() { tr '\n' ' ' <<<"$1" | sed 's/ *$//'; }
expect() {  # expect WANTED WORD...: what "kalder WORD..." offers
  local wanted=$1 got
  shift
  got=$(offered kalder "$@")
  [ "$got" = "$(lines "$wanted")" ] ||
    fail "kalder $* <TAB>: offered [$(flat "$got")], expected [$(flat "$(lines "$wanted")")]"
}

# Commands and options, from the help texts.
expect "$(help_commands)" ""
expect "$(help_options)" -
for command in $(help_commands); do
  wanted=$(help_options "$command")
  [ "$command" = monitor ] && wanted="$wanted -"  # SOURCE may be - for stdin
  expect "$wanted" "$command" -
done
expect "--baud" monitor --ba
expect "--leap --leap-file" time --le

# Units: the table of 'kalder convert --help', whose second column is the family.
units=$("$KALDER" convert --help | awk '/^Units:/ { on = 1; next } on && /^  [a-z]/ { print $1, $2 } on && /^$/ { exit }')
[ -n "$units" ] || fail "'kalder convert --help' lists no units"
expect "$(cut -d' ' -f1 <<<"$units")" convert ""
expect "$(cut -d' ' -f1 <<<"$units")" convert -- ""
while read -r unit family; do
  expect "$(awk -v f="$family" '$2 == f { print $1 }' <<<"$units")" convert "$unit" ""
done <<<"$units"
expect "" convert deg rad ""          # values: nothing to offer
expect "hpa" convert -- h

# Option values: offered, and accepted by kalder (monitor checks them as it
# reads its options, before --help).
for case in "monitor --baud" "monitor -b" "monitor --port" "monitor --format" "monitor -f"; do
  read -r command option <<<"$case"
  values=$(offered kalder "$command" "$option" "")
  [ -n "$values" ] || fail "kalder $command $option <TAB>: no values offered"
  for value in $values; do
    "$KALDER" "$command" "$option" "$value" --help >/dev/null 2>&1 ||
      fail "kalder $command $option <TAB> offers '$value', which kalder refuses"
  done
done
expect "table tsv" monitor --format t
expect "table tsv" monitor --format = t   # --format=t, as bash splits it
expect "auto" time --leap ""
for option in --gps --gps1024 --reference --utc --doy --nmea --unix --mjd; do
  expect "" time "$option" ""             # a number, date or time: no files, no options
done
expect "" console --pid ""
# console -- PROGRAM: a command, then PROGRAM's arguments as files.
[[ $(offered kalder console -- sh) == *sh* ]] || fail "kalder console -- sh <TAB>: no command offered"
expect "" console -- sh -c --no-such-file-here

# Files for monitor's SOURCE and --log, in a scratch directory; serial devices
# under /dev (only devices, when there are any).
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/captures"
: >"$scratch/capture.nmea"
cd "$scratch" || exit 1
expect "capture.nmea captures" monitor ca
expect "tcp:" monitor tc
expect "udp:" monitor u
expect "capture.nmea captures" monitor --log ca
expect "capture.nmea captures" monitor --log = ca
expect "capture.nmea" time --leap-file capture.
expect "" time ca                          # time takes no argument
sources=$(offered kalder monitor "")
for f in capture.nmea captures; do
  grep -qxF "$f" <<<"$sources" || fail "kalder monitor <TAB>: no '$f' among [$(flat "$sources")]"
done
for device in /dev/ttyS* /dev/ttyUSB* /dev/ttyACM* /dev/pts/[0-9]*; do
  [ -c "$device" ] || continue
  grep -qxF "$device" <<<"$sources" || fail "kalder monitor <TAB>: serial device $device not offered"
  grep -qxF "$device" <<<"$(offered kalder monitor "${device%?}")" ||
    fail "kalder monitor ${device%?}<TAB>: $device not offered"
done
# /dev/tty offers the serial ports present, not the virtual consoles.
serial=$(compgen -G '/dev/ttyS*'; compgen -G '/dev/ttyUSB*'; compgen -G '/dev/ttyACM*')
[ -z "$serial" ] || expect "$serial" monitor /dev/tty

[ "$failed" = 0 ] && echo "completion: commands, options, units, values and sources as kalder has them"
exit "$failed"
