#!/usr/bin/env bash
# The floor does monitor's work: kalder_monitor_floor's rows must be byte for byte
# those of `kalder monitor --no-log`, in tsv and in jsonl, on every input. A ratio
# to a floor that wrote other rows would say nothing, and a row monitor changed
# shows here too.
#
#   bench/monitor_rows_check.sh KALDER FLOOR [FILE...]
# Without FILE: the built-in sample's file and every capture of
# KALDER_SHARED_DIR (default ../shared beside the repository), nmea/ and ubx/;
# the captures are skipped, with a note, when there are none. Exit status 0 when
# every input gives the same rows, 1 when one does not (the first differences
# shown), 2 for a bad command line.
set -uo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
if [[ $# -lt 2 ]]; then
  sed -n '2,13p' "$0" >&2
  exit 2
fi
kalder="$1"
floor="$2"
shift 2
# The floor's leap table is this list's.
leap_list="$repo/tools/tests/leap-seconds.list"
inputs=("$@")
if [[ ${#inputs[@]} -eq 0 ]]; then
  inputs=("$repo/tools/kalder/data/sample/sample.nmea")
  shared="${KALDER_SHARED_DIR:-$repo/../shared}"
  found=0
  for f in "$shared"/nmea/*.log "$shared"/ubx/*.log; do
    [[ -f "$f" ]] && inputs+=("$f") && found=1
  done
  [[ $found -eq 1 ]] || echo "monitor_rows_check.sh: no captures in $shared: the sample only"
fi

failed=0
for input in "${inputs[@]}"; do
  for format in tsv jsonl; do
    flag=()
    [[ $format == jsonl ]] && flag=(--jsonl)
    # Compared as they stream: a 1 GB input makes no copy of its rows.
    if ! diff <("$kalder" monitor --no-log --format "$format" --leap-file "$leap_list" "$input" 2> /dev/null) \
              <("$floor" "${flag[@]}" "$input") > "${TMPDIR:-/tmp}/monitor-rows-check.$$" 2>&1; then
      failed=$((failed + 1))
      echo "differ: $format rows of $input (< monitor, > floor)"
      head -6 "${TMPDIR:-/tmp}/monitor-rows-check.$$" | sed 's/^/    /'
    fi
  done
done
rm -f "${TMPDIR:-/tmp}/monitor-rows-check.$$"
echo "monitor_rows_check.sh: ${#inputs[@]} inputs, tsv and jsonl: $([[ $failed -eq 0 ]] && echo "the same rows" || echo "$failed differ")"
[[ $failed -eq 0 ]]
