#!/usr/bin/env bash
# kalder console writing to a file while 1, 2, 4 and 8 hosts (kalder_console_host,
# each its own process and log file) log flat out: the total rate of lines the
# hosts log, and what the viewer did with them: every line shown, or counted
# lost and shown as '(N lines lost)'. Goal: the total rate never falls as hosts
# are added (each at least 0.9x the best of fewer hosts), and no line unaccounted
# for. A row without a viewer gives the hosts' own rate for context.
#
#   bench/console_throughput.sh [--build-dir DIR] [--lines N] [--runs N]
# DIR must hold tools/kalder/kalder and bench/kalder_console_host (bench preset).
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
build="$repo/build/bench"
lines=100000
runs=3
while [[ $# -gt 0 ]]; do
  case "$1" in
    --build-dir) build="$2"; shift ;;
    --lines) lines="$2"; shift ;;
    --runs) runs="$2"; shift ;;
    -h|--help) sed -n '2,10p' "$0"; exit 0 ;;
    *) echo "console_throughput.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
kalder="$build/tools/kalder/kalder"
host="$build/bench/kalder_console_host"
for program in "$kalder" "$host"; do
  [[ -x $program ]] || { echo "console_throughput.sh: $program not built" >&2; exit 2; }
done
work="$(mktemp -d "${TMPDIR:-/tmp}/kalder-console-bench-XXXXXX")"
viewer=
cleanup() {
  [[ -n $viewer ]] && kill "$viewer" 2>/dev/null && wait "$viewer" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
export XDG_RUNTIME_DIR="$work/run"
unset KALDER_CONSOLE
mkdir -m 700 "$XDG_RUNTIME_DIR"
socket="$XDG_RUNTIME_DIR/kalder-console"

now() { date +%s.%N; }

# run_hosts N: N hosts at once, their logs in $work/logs; prints the seconds from
# the first start to the last end of their LINES lines.
run_hosts() {
  rm -rf "$work/logs"
  mkdir "$work/logs"
  local start end pids=() i
  start=$(now)
  for ((i = 0; i < $1; i++)); do
    "$host" "$lines" "$work/logs" > "$work/logs/took.$i" &
    pids+=($!)
  done
  wait "${pids[@]}"
  # The hosts' pause before their last line is not part of the rate.
  end=$(now)
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.6f\n", e - s - 0.3 }'
}

# with_viewer N: one run of N hosts with kalder console writing to a file;
# prints "seconds shown lost".
with_viewer() {
  "$kalder" console > "$work/out" 2> "$work/err" &
  viewer=$!
  local i=0
  while [[ ! -S $socket ]] && ((i++ < 200)); do sleep 0.01; done
  local seconds size=-1
  seconds=$(run_hosts "$1")
  # The viewer has shown everything once its output stops growing.
  while [[ $(stat -c %s "$work/out") != "$size" ]]; do
    size=$(stat -c %s "$work/out")
    sleep 0.3
  done
  kill "$viewer"
  wait "$viewer" || true
  viewer=
  local shown lost
  shown=$(grep -c -e '] .*: GGA fix' -e '] .*: host done' "$work/out" || true)
  lost=$(sed -n 's/^\[[0-9]*\] (\([0-9]*\) lines lost)$/\1/p' "$work/out" | awk '{ s += $1 } END { print s + 0 }')
  echo "$seconds $shown $lost"
}

echo "Lines a host: $lines; best of $runs runs."
echo "Machine: $(lscpu | sed -n 's/^Model name:[[:space:]]*//p' | head -1), $(nproc) cores; $(date -u '+%Y-%m-%d %H:%M UTC')"
echo
echo "| what | compared with | subject | reference | ratio | goal | result |"
echo "|---|---|---|---|---|---|---|"
best_before=0
status=0
for hosts in 1 2 4 8; do
  best=0 accounted=yes detail=
  for ((run = 0; run < runs; run++)); do
    read -r seconds shown lost < <(with_viewer "$hosts")
    rate=$(awk -v n="$hosts" -v l="$lines" -v s="$seconds" 'BEGIN { printf "%.0f", n * l / s }')
    (( rate > best )) && best=$rate detail="$shown shown, $lost counted lost"
    (( shown + lost == hosts * (lines + 1) )) || accounted="no ($shown shown + $lost lost of $((hosts * (lines + 1))))"
  done
  alone=0
  for ((run = 0; run < runs; run++)); do
    # Without a viewer: the hosts alone (the console quiet after its refusal).
    seconds=$(run_hosts "$hosts")
    rate=$(awk -v n="$hosts" -v l="$lines" -v s="$seconds" 'BEGIN { printf "%.0f", n * l / s }')
    (( rate > alone )) && alone=$rate
  done
  verdict=PASS
  if [[ $accounted != yes ]]; then
    verdict="FAIL: lines unaccounted for: $accounted"
    status=1
  elif (( best_before > 0 )) && awk -v b="$best" -v p="$best_before" 'BEGIN { exit !(b < 0.9 * p) }'; then
    verdict=MISS
  fi
  ratio=$(awk -v b="$best" -v p="$best_before" 'BEGIN { if (p > 0) printf "%.2fx", b / p; else print "-" }')
  echo "| \`kalder console\` to a file, $hosts host(s) logging flat out ($detail) | best rate of fewer hosts; the hosts without a viewer: $alone lines/s (context) | $best lines/s | $best_before lines/s | $ratio | >= 0.90x | $verdict |"
  (( best > best_before )) && best_before=$best
done
exit $status
