# What kalder's --help texts list, for the checks that hold the man pages and the
# bash completion to them. Sourced by man_page.sh and completion.sh; $KALDER is
# the program.

# The commands of 'kalder --help', one a line.
help_commands() {
  "$KALDER" --help | awk '
    /^Commands:/ { in_list = 1; next }
    in_list && /^$/ { exit }
    in_list && /^  [a-z]/ { print $1 }'
}

# The options of 'kalder [COMMAND] --help', one a line as the help pairs them:
# "-b --baud" for an option with both forms, "--fresh" or "-x" for one form.
help_options() {
  "$KALDER" "$@" --help | sed -nE \
    -e 's/^ +(-[[:alnum:]]), (--[[:alnum:]][-[:alnum:]]*).*/\1 \2/p' \
    -e 's/^ +(--?[[:alnum:]][-[:alnum:]]*).*/\1/p'
}

# The forms an operand takes, one a line, from the paragraph of
# 'kalder COMMAND --help' that lists them: "SOURCE is a serial device (raw 8N1
# ...), a capture file, ... or udp:[HOST]:PORT (...)." gives "serial device",
# "capture file", ..., "udp:[HOST]:PORT" (the explanations in parentheses and the
# articles left out).
help_forms() {
  "$KALDER" "$1" --help | awk -v RS= '$1 ~ /^[A-Z]+$/ && $2 == "is" { gsub(/\n/, " "); print }' |
    sed -E -e 's/ \([^)]*\)//g' -e 's/^[A-Z]+ is //' -e 's/\.( .*)?$//' \
      -e 's/,? or /, /g' -e 's/, /\n/g' |
    sed -E 's/^(a|an|the) //'
}

# The usage line of 'kalder COMMAND --help' without "Usage: ".
help_usage() {
  "$KALDER" "$1" --help | sed -nE '1s/^Usage: //p'
}
