#!/usr/bin/env bash
# Builds the benchmarks (the bench preset: Release, -O2) and runs every suite, then
# prints one table of all comparisons, each a ratio of two figures measured side
# by side in the same run (medians of interleaved repetitions).
#
#   bench/run.sh                   full run: 5 repetitions, 0.5 s each, 1,000,000 calls
#   bench/run.sh --smoke           every benchmark for a moment (CI): figures mean nothing
#   options: --build-dir DIR       (default: build/bench, the preset's directory)
#            --no-build            use the binaries already in the build directory
#            --repetitions N       --min-time SECONDS     --calls N (memory suite)
#            --out DIR             keep each suite's output and JSON there
#
# Exit status: 0 when every suite ran without error (a goal missed is reported in
# the table, not as a failure; lost log lines or heap growth are failures).
set -euo pipefail

repo="$(cd "$(dirname "$0")/.." && pwd)"
build="$repo/build/bench"
do_build=1
smoke=0
repetitions=5
min_time=0.5
calls=1000000
out=""

while [[ $# -gt 0 ]]; do
  case "$1" in
    --smoke) smoke=1 ;;
    --build-dir) build="$2"; shift ;;
    --no-build) do_build=0 ;;
    --repetitions) repetitions="$2"; shift ;;
    --min-time) min_time="$2"; shift ;;
    --calls) calls="$2"; shift ;;
    --out) out="$2"; shift ;;
    -h|--help) sed -n '2,15p' "$0"; exit 0 ;;
    *) echo "run.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done

if [[ $do_build -eq 1 ]]; then
  cmake -S "$repo" --preset bench -B "$build" >/dev/null
  cmake --build "$build" -j4
fi

if [[ -z "$out" ]]; then
  out="$(mktemp -d "${TMPDIR:-/tmp}/kalder-bench-run-XXXXXX")"
  trap 'rm -rf "$out"' EXIT
else
  mkdir -p "$out"
fi

if [[ $smoke -eq 1 ]]; then
  common=(--benchmark_min_time=0.01)
  memory_args=(--kalder_calls=20000)
else
  common=(--benchmark_repetitions="$repetitions" --benchmark_enable_random_interleaving=true
          --benchmark_min_time="$min_time")
  memory_args=(--kalder_calls="$calls")
fi

status=0
for suite in log time threads memory; do
  bin="$build/bench/kalder_${suite}_benchmark"
  if [[ ! -x "$bin" ]]; then
    echo "run.sh: $bin not built" >&2
    status=1
    continue
  fi
  args=("${common[@]}")
  # The memory suite runs each case once, over the given number of calls.
  [[ $suite == memory ]] && args=("${memory_args[@]}")
  echo
  echo "=== $suite ==="
  if ! "$bin" "${args[@]}" --benchmark_out="$out/$suite.json" --benchmark_out_format=json \
      | tee "$out/$suite.txt"; then
    status=1
  fi
done

# The monitor floor of host_throughput.sh must write monitor's rows.
echo
echo "=== monitor rows ==="
if [[ -x "$build/tools/kalder/kalder" && -x "$build/bench/kalder_monitor_floor" ]]; then
  "$repo/bench/monitor_rows_check.sh" "$build/tools/kalder/kalder" "$build/bench/kalder_monitor_floor" || status=1
else
  echo "run.sh: kalder or kalder_monitor_floor not built" >&2
  status=1
fi

cpu="$(lscpu | sed -n 's/^Model name:[[:space:]]*//p' | head -1)"
family="$(lscpu | sed -n 's/^CPU family:[[:space:]]*//p' | head -1)"
model="$(lscpu | sed -n 's/^Model:[[:space:]]*//p' | head -1)"
hypervisor="$(lscpu | sed -n 's/^Hypervisor vendor:[[:space:]]*//p' | head -1)"
[[ -n "$family" ]] && cpu="$cpu (family $family, model $model)"
[[ -n "$hypervisor" ]] && cpu="$cpu, $hypervisor guest"
cores="$(nproc)"
compiler="$(sed -n 's/^CMAKE_CXX_COMPILER:[^=]*=//p' "$build/CMakeCache.txt" 2>/dev/null | head -1)"
[[ -n "$compiler" ]] || compiler=c++
compiler_version="$("$compiler" --version | head -1)"

echo
echo "=== all comparisons ==="
echo
if [[ $smoke -eq 1 ]]; then
  echo "Smoke run: every benchmark ran briefly; the figures below mean nothing."
else
  echo "Medians of $repetitions interleaved repetitions (min time ${min_time} s); memory over $calls calls."
fi
echo "Machine: $cpu, $cores cores; $compiler_version; $(date -u '+%Y-%m-%d %H:%M UTC')"
echo
echo "| what | compared with | subject | reference | ratio | goal | result |"
echo "|---|---|---|---|---|---|---|"
for suite in log time threads memory; do
  [[ -f "$out/$suite.txt" ]] || continue
  grep '^| ' "$out/$suite.txt" | grep -v '^| what |' || true
done
exit $status
