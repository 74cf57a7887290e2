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
