#!/usr/bin/env bash
# kalder monitor's throughput on one large capture, side by side in one run with
# the floor (kalder_nmea_floor: 64 KiB reads, memchr, sscanf, one printf a row):
#   floor, monitor --no-log, monitor with its log, each best of N runs, with the
#   peak resident memory, on the capture and on a half-size copy (cost linear in
#   input size means the half takes about half the time).
# Goals: --no-log within 4x of the floor, the logging run within 2x of --no-log,
# memory the same on both sizes.
#
#   bench/monitor_throughput.sh [--build-dir DIR] [--mb N] [--runs N]
# DIR must hold tools/kalder/kalder and bench/kalder_nmea_floor (bench preset).
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
build="$repo/build/bench"
mb=64
runs=3
while [[ $# -gt 0 ]]; do
  case "$1" in
    --build-dir) build="$2"; shift ;;
    --mb) mb="$2"; shift ;;
    --runs) runs="$2"; shift ;;
    -h|--help) sed -n '2,12p' "$0"; exit 0 ;;
    *) echo "monitor_throughput.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
kalder="$build/tools/kalder/kalder"
floor="$build/bench/kalder_nmea_floor"
work="$(mktemp -d "${TMPDIR:-/tmp}/kalder-throughput-XXXXXX")"
trap 'rm -rf "$work"' EXIT

# The capture: the built-in sample's sentences (no comment lines) repeated.
sample="$repo/tools/kalder/data/sample/sample.nmea"
grep -v '^#' "$sample" > "$work/one.nmea"
: > "$work/big.nmea"
while [[ $(stat -c %s "$work/big.nmea") -lt $((mb * 1024 * 1024)) ]]; do
  cat "$work/one.nmea" "$work/one.nmea" "$work/one.nmea" "$work/one.nmea" >> "$work/big.nmea"
done
head -c $(( $(stat -c %s "$work/big.nmea") / 2 )) "$work/big.nmea" > "$work/half.nmea"

# Best wall time (s) and peak RSS (KiB) of N runs of a command.
measure() {
  local best="" rss=0 t r
  for _ in $(seq "$runs"); do
    /usr/bin/time -f '%e %M' -o "$work/time" "$@" > /dev/null 2>&1 || true
    read -r t r < "$work/time"
    if [[ -z "$best" ]] || awk "BEGIN{exit !($t < $best)}"; then best="$t"; fi
    (( r > rss )) && rss="$r"
  done
  echo "$best $rss"
}

printf '%-28s %10s %10s %10s %10s\n' "run" "size MB" "seconds" "MB/s" "peak KiB"
declare -A secs
for input in big half; do
  size=$(stat -c %s "$work/$input.nmea")
  for name in floor no-log log; do
    case "$name" in
      floor) read -r t r < <(measure "$floor" "$work/$input.nmea") ;;
      no-log) read -r t r < <(measure "$kalder" monitor --no-log --format tsv --leap 18 "$work/$input.nmea") ;;
      log) read -r t r < <(measure "$kalder" monitor --fresh --log "$work/k.log" --format tsv --leap 18 "$work/$input.nmea") ;;
    esac
    secs[$input-$name]="$t"
    printf '%-28s %10.1f %10s %10.0f %10s\n' "$name ($input)" "$(awk "BEGIN{print $size/1048576}")" "$t" \
      "$(awk "BEGIN{print ($t > 0) ? $size/1048576/$t : 0}")" "$r"
  done
done
ratio() { awk "BEGIN{printf \"%.2f\", ($2 > 0) ? $1 / $2 : 0}"; }
echo
echo "no-log / floor:      $(ratio "${secs[big-no-log]}" "${secs[big-floor]}")x (goal <= 4)"
echo "log / no-log:        $(ratio "${secs[big-log]}" "${secs[big-no-log]}")x (goal <= 2)"
echo "no-log big / half:   $(ratio "${secs[big-no-log]}" "${secs[half-no-log]}")x (linear: about 2)"
