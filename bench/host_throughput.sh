#!/usr/bin/env bash
# kalder monitor and kalder replay on large captures against programs doing the
# same work, side by side in one run: each round runs every case once, in an
# order turned by one each round, and the figures are the medians over the
# rounds (of each case's time, and of each round's ratio), with the peak memory.
#   monitor --no-log, tsv and table   against kalder_monitor_floor (the same rows
#                                     in plain C, monitor_floor.c); goal 1.2x
#   monitor --no-log --format jsonl   against kalder_monitor_floor --jsonl; 1.3x
#   monitor with its log              against kalder_monitor_floor --log, the same rows
#                                     and every line appended by open, write and
#                                     close as the log does; 1.25x (first size only)
#   replay --pace none --to FIFO      against cat FILE > FIFO, a cat reading the FIFO; 1.0x
#   replay --pace none --listen tcp:  against socat serving the file to one client; 1.5x
#   monitor --no-log, tsv, on UBX     against kalder_monitor_floor on the same: a
#                                     capture of UBX time messages (ubx/u-blox-m8t-time.log)
#                                     repeated to the first size, its frames checked and
#                                     its rows decoded; reported (first size only)
# The inputs: the real captures of KALDER_SHARED_DIR/nmea, their "#" lines dropped,
# joined and repeated to each size, in a scratch directory of the build tree that
# is removed at the end. Before any timing, the floor's rows are checked to be
# monitor's on every input (monitor_rows_check.sh). Memory: each command's peak
# resident size should not grow with the input.
#
#   bench/host_throughput.sh [--build-dir DIR] [--rounds N] [--sizes "50 200 1000"]
#                            [--callgrind]
# DIR (default build/bench) must hold tools/kalder/kalder and
# bench/kalder_monitor_floor. --callgrind adds valgrind's instruction counts of
# the floors and monitor on a 5 MB piece: a second opinion that a loaded machine
# does not move. Exit status 1 when the rows differ or a run fails; a goal missed
# is shown as MISS, not as a failure.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
build="$repo/build/bench"
rounds=5
sizes="50 200 1000"
callgrind=0
while [[ $# -gt 0 ]]; do
  case "$1" in
    --build-dir) build="$2"; shift ;;
    --rounds) rounds="$2"; shift ;;
    --sizes) sizes="$2"; shift ;;
    --callgrind) callgrind=1 ;;
    -h|--help) sed -n '2,28p' "$0"; exit 0 ;;
    *) echo "host_throughput.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
kalder="$build/tools/kalder/kalder"
floor="$build/bench/kalder_monitor_floor"
leap_list="$repo/tools/tests/leap-seconds.list"
shared="${KALDER_SHARED_DIR:-$repo/../shared}/nmea"
ubx_capture="${KALDER_SHARED_DIR:-$repo/../shared}/ubx/u-blox-m8t-time.log"
for tool in socat /usr/bin/time python3; do
  command -v "$tool" > /dev/null || { echo "host_throughput.sh: $tool is needed (apt-get install ${tool##*/})" >&2; exit 2; }
done
[[ $callgrind -eq 0 ]] || command -v valgrind > /dev/null || { echo "host_throughput.sh: valgrind is needed for --callgrind" >&2; exit 2; }
for bin in "$kalder" "$floor"; do
  [[ -x "$bin" ]] || { echo "host_throughput.sh: $bin not built (bench preset)" >&2; exit 2; }
done
ls "$shared"/*.log > /dev/null 2>&1 || { echo "host_throughput.sh: no captures in $shared" >&2; exit 2; }
mkdir -p "$build/bench"
work="$(mktemp -d "$build/bench/host-throughput-XXXXXX")"
trap 'rm -rf "$work"' EXIT

grep -hv '^#' "$shared"/*.log > "$work/joined.nmea"
for mb in $sizes; do
  file="$work/captures-$mb.nmea"
  # Whole copies of the joined captures, so that every input ends as they do.
  : > "$file"
  while [[ $(stat -c %s "$file") -lt $((mb * 1000000)) ]]; do
    for _ in 1 2 3 4 5 6 7 8; do cat "$work/joined.nmea"; done >> "$file"
  done
done
inputs=()
for mb in $sizes; do inputs+=("$work/captures-$mb.nmea"); done
ubx_input=""
if [[ -f "$ubx_capture" ]]; then
  ubx_input="$work/ubx-${sizes%% *}.log"
  : > "$ubx_input"
  while [[ $(stat -c %s "$ubx_input") -lt $((${sizes%% *} * 1000000)) ]]; do
    for _ in 1 2 3 4 5 6 7 8; do cat "$ubx_capture"; done >> "$ubx_input"
  done
  inputs+=("$ubx_input")
else
  echo "host_throughput.sh: no $ubx_capture: the UBX cases are left out"
fi
echo "=== the floor's rows against monitor's ==="
"$repo/bench/monitor_rows_check.sh" "$kalder" "$floor" "${inputs[@]}" || exit 1

# One run: wall seconds (to the microsecond: time's own %e has 10 ms steps) and
# peak resident KiB, "s kib"; standard output to /dev/null.
timed() {
  local start end status=0
  start=$(date +%s%N)
  /usr/bin/time -f '%M' -o "$work/time" "$@" > /dev/null 2> "$work/err" || status=$?
  end=$(date +%s%N)
  if [[ $status -ne 0 ]]; then
    echo "host_throughput.sh: failed ($status): $*" >&2
    cat "$work/err" >&2
    return 1
  fi
  echo "$(awk "BEGIN{printf \"%.4f\", ($end - $start) / 1e9}") $(tail -1 "$work/time")"
}
fifo_pair() {  # fifo_pair COMMAND...: COMMAND writes to $work/f while a cat reads it
  rm -f "$work/f"; mkfifo "$work/f"
  cat "$work/f" > /dev/null & local reader=$!
  timed "$@"
  wait "$reader"
}
port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
tcp_pair() {  # tcp_pair PORT COMMAND...: one socat client takes everything; the server timed
  local p="$1"; shift
  # The client tries every millisecond from the start, so that it is there as
  # soon as the server listens.
  socat -u "TCP:127.0.0.1:$p,retry=5000,interval=0.001" - > /dev/null 2>&1 &
  local client=$!
  timed "$@"
  wait "$client"
}
run_case() {  # run_case NAME FILE
  local file="$2" p
  case "$1" in
    floor) timed "$floor" "$file" ;;
    tsv) timed "$kalder" monitor --no-log --format tsv --leap-file "$leap_list" "$file" ;;
    table) timed "$kalder" monitor --no-log --leap-file "$leap_list" "$file" ;;
    jfloor) timed "$floor" --jsonl "$file" ;;
    jsonl) timed "$kalder" monitor --no-log --format jsonl --leap-file "$leap_list" "$file" ;;
    logged) rm -f "$work/monitor.log"; timed "$kalder" monitor --log "$work/monitor.log" --format tsv --leap-file "$leap_list" "$file" ;;
    logfloor) rm -f "$work/floor.log"; timed "$floor" --log "$work/floor.log" "$file" ;;
    cat) fifo_pair sh -c "cat '$file' > '$work/f'" ;;
    replay) fifo_pair "$kalder" replay --pace none --to "$work/f" "$file" ;;
    socat) p=$(port); tcp_pair "$p" socat -u "FILE:$file" "TCP-LISTEN:$p,bind=127.0.0.1,reuseaddr" ;;
    replay-tcp) p=$(port); tcp_pair "$p" "$kalder" replay --pace none --listen "tcp:127.0.0.1:$p" "$file" ;;
    ubxfloor) timed "$floor" "$ubx_input" ;;
    ubx) timed "$kalder" monitor --no-log --format tsv --leap-file "$leap_list" "$ubx_input" ;;
  esac
}

median() { tr ' ' '\n' | grep . | sort -g | awk '{v[NR]=$1} END{if (NR == 0) print 0; else if (NR % 2) print v[(NR+1)/2]; else print (v[NR/2]+v[NR/2+1])/2}'; }
declare -A secs kib ratios
first_size="${sizes%% *}"
# Each case and what its ratio is taken against, with the goal.
pairs="tsv:floor:1.2 table:floor:1.2 jsonl:jfloor:1.3 logged:logfloor:1.25 replay:cat:1.0 replay-tcp:socat:1.5 ubx:ubxfloor:-"
for mb in $sizes; do
  file="$work/captures-$mb.nmea"
  cases=(floor tsv table jfloor jsonl cat replay socat replay-tcp)
  [[ $mb == "$first_size" ]] && cases+=(logfloor logged)
  [[ $mb == "$first_size" && -n "$ubx_input" ]] && cases+=(ubxfloor ubx)
  echo "=== $mb MB: $rounds rounds of ${cases[*]} ==="
  for round in $(seq "$rounds"); do
    declare -A this=()
    n=${#cases[@]}
    for k in $(seq 0 $((n - 1))); do
      name=${cases[$(((k + round) % n))]}
      out=$(run_case "$name" "$file")
      read -r t r <<< "$out"
      this[$name]=$t
      secs[$mb-$name]+="$t "
      (( r > ${kib[$mb-$name]:-0} )) && kib[$mb-$name]=$r
    done
    for pair in $pairs; do
      IFS=: read -r subject reference _ <<< "$pair"
      [[ -n "${this[$subject]:-}" ]] || continue
      ratios[$mb-$subject]+="$(awk "BEGIN{printf \"%.4f\", ${this[$subject]} / ${this[$reference]}}") "
    done
    printf '  round %s:' "$round"; for name in "${cases[@]}"; do printf ' %s %s' "$name" "${this[$name]}"; done; echo
  done
done

describe() {
  case "$1" in
    floor) echo "floor \`kalder_monitor_floor\` (tsv)" ;;
    tsv) echo "\`monitor --no-log --format tsv\`" ;;
    table) echo "\`monitor --no-log\` (table)" ;;
    jfloor) echo "floor \`kalder_monitor_floor --jsonl\`" ;;
    jsonl) echo "\`monitor --no-log --format jsonl\`" ;;
    logfloor) echo "floor \`kalder_monitor_floor --log LOG\`" ;;
    logged) echo "\`monitor --log LOG --format tsv\`" ;;
    cat) echo "\`cat FILE > FIFO\`" ;;
    replay) echo "\`replay --pace none --to FIFO\`" ;;
    socat) echo "socat serving the file to one client" ;;
    replay-tcp) echo "\`replay --pace none --listen tcp:\`" ;;
    ubxfloor) echo "floor \`kalder_monitor_floor\` on UBX (tsv)" ;;
    ubx) echo "\`monitor --no-log --format tsv\` on UBX" ;;
  esac
}
echo
echo "Medians of $rounds interleaved rounds; $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg) at the end; $(date -u '+%Y-%m-%d %H:%M UTC')."
echo
header="| run |"; rule="|---|"
for mb in $sizes; do header+=" $mb MB |"; rule+="---|"; done
header+=" ratio $(echo "$sizes" | tr ' ' '/') MB | goal | result | peak RSS $(echo "$sizes" | sed 's/ / → /g') MB |"; rule+="---|---|---|---|"
echo "$header"; echo "$rule"
for name in floor tsv table jfloor jsonl logfloor logged cat replay socat replay-tcp ubxfloor ubx; do
  line="| $(describe "$name") |"
  ratio=""; goal=""; result=""; rss=""
  for mb in $sizes; do
    if [[ -z "${secs[$mb-$name]:-}" ]]; then line+=" |"; continue; fi
    line+=" $(echo "${secs[$mb-$name]}" | median | awk '{printf "%.3f s", $1}') |"
    rss+="${rss:+ → }$(awk "BEGIN{printf \"%.1f\", ${kib[$mb-$name]} / 1024}")"
  done
  for pair in $pairs; do
    IFS=: read -r subject reference want <<< "$pair"
    [[ $subject == "$name" ]] || continue
    verdict=PASS
    for mb in $sizes; do
      [[ -n "${ratios[$mb-$name]:-}" ]] || continue
      r=$(echo "${ratios[$mb-$name]}" | median | awk '{printf "%.2f", $1}')
      ratio+="${ratio:+ / }${r}x"
      if [[ $want != - ]] && awk "BEGIN{exit !($r > $want)}"; then verdict=MISS; fi
    done
    goal="$([[ $want == - ]] && echo "context, against $(describe "$reference")" || echo "<= ${want}x $(describe "$reference")")"
    result="$([[ $want == - ]] && echo "" || echo "$verdict")"
  done
  echo "$line $ratio | $goal | $result | ${rss} MiB |"
done
set -- $sizes
if [[ $# -ge 2 ]]; then
  last="${!#}"
  for name in tsv table jsonl replay replay-tcp; do
    growth=$(awk "BEGIN{printf \"%+.1f\", (${kib[$last-$name]} - ${kib[$1-$name]}) / 1024}")
    echo "memory, $(describe "$name"): peak RSS $1 → $last MB ${growth} MiB (goal: flat)"
  done
fi

if [[ $callgrind -eq 1 ]]; then
  head -c 5000000 "$work/captures-$first_size.nmea" > "$work/piece.nmea"
  # Whole lines: the piece ends as a line does.
  sed -i '$d' "$work/piece.nmea"
  instructions() {
    valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" "$@" > /dev/null 2> "$work/callgrind.err"
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$work/callgrind.err"
  }
  echo
  echo "Instructions (valgrind --tool=callgrind) on 5 MB of the same captures:"
  f=$(instructions "$floor" "$work/piece.nmea")
  jf=$(instructions "$floor" --jsonl "$work/piece.nmea")
  for format in tsv table jsonl; do
    args=(--format "$format"); [[ $format == table ]] && args=()
    m=$(instructions "$kalder" monitor --no-log "${args[@]}" --leap-file "$leap_list" "$work/piece.nmea")
    ref=$f; [[ $format == jsonl ]] && ref=$jf
    echo "  monitor $format: $m against the floor's $ref: $(awk "BEGIN{printf \"%.2f\", $m / $ref}")x"
  done
fi
