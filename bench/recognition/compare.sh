#!/usr/bin/env bash
# Times our recognition path against whisper.cpp's own command-line program: same generated
# model (the dimensions of the "small" q5_1 model), same audio, same thread count, greedy
# decoding with one candidate, CPU. For each thread count:
# - whole runs in pairs, each pair in the other order than the last: the medians of the whole
#   run and of the inference alone (ours: the transcription once the model is loaded;
#   whisper-cli: its total less its load, as it prints them), and the median of the pairs'
#   ratios. Each program waits as its OpenMP runtime was told: whisper-cli with the runtime's
#   default, ours as it starts itself (the short spin, engine_wait.h), unless the environment
#   says otherwise.
# - in one process of ours (--beside-library): our transcription and the library driven as
#   whisper-cli drives it, in turns, so both run on the same runtime and the same waiting.
# Refuses to compare a run whose thread count is not the one asked for.
#   bench/recognition/compare.sh [build-dir]
#   RUNS=3 SECONDS_OF_AUDIO=5.7 THREADS="1 2 4" (default: ours; "all": 1 to the processors we may use)
#   BESIDE=RUNS (pairs in the one process; 0 leaves them out)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${1:-$root/build}"
tool=compare
source "$root/bench/recognition/programs.sh"
[ -x /usr/bin/time ] || { echo "compare: GNU time (/usr/bin/time) is needed for peak memory" >&2; exit 1; }

runs="${RUNS:-3}"
beside="${BESIDE:-$runs}"
seconds="${SECONDS_OF_AUDIO:-5.7}"
threads_list="${THREADS:-$("$bench" --thread-count)}"
[ "$threads_list" = all ] && threads_list="$(seq 1 "$(nproc)")"
audio="$(audio_of "$seconds")"

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

# Runs a command; prints "<wall ms> <peak kB>" and keeps its output in last.out and last.err.
measure() {
  local mem="$work/mem.txt" start end
  start="$(now_ms)"
  /usr/bin/time -f '%M' -o "$mem" "$@" >"$work/last.out" 2>"$work/last.err" \
    || { cat "$work/last.err" >&2; echo "compare: $1 failed" >&2; exit 1; }
  end="$(now_ms)"
  echo "$((end - start)) $(tail -1 "$mem")"
}

# The thread count a run reports, checked against the one asked for.
check_threads() {
  local who="$1" asked="$2" ran="$3"
  [ "$ran" = "$asked" ] && return
  echo "compare: $who ran ${ran:-an unknown number of} threads, not $asked: refusing to compare" >&2
  exit 1
}

median() { sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.3f", a / b}'; }

# One whole run of each program, its figures appended to the count's lists.
run_cli() {
  local ms kb inf
  read -r ms kb < <(measure "$whisper_cli" -m "$model" -f "$audio" -t "$1" -ng -bs 1 -bo 1 -l auto)
  check_threads whisper-cli "$1" "$(sed -n 's/^system_info: n_threads = \([0-9]*\) .*/\1/p' "$work/last.err")"
  inf="$(awk '/whisper_print_timings: +load time =/ {l = $(NF-1)} /whisper_print_timings: +total time =/ {t = $(NF-1)}
              END {printf "%.1f", t - l}' "$work/last.err")"
  cli_ms+=("$ms") cli_kb+=("$kb") cli_inf+=("$inf")
}
run_ours() {
  local ms kb
  read -r ms kb < <(measure "$bench" "$model" "$audio" --threads "$1")
  check_threads ours "$1" "$(sed -n 's/^threads: //p' "$work/last.out")"
  ours_ms+=("$ms") ours_kb+=("$kb") ours_inf+=("$(sed -n 's/^inference_ms: //p' "$work/last.out")")
  ours_wait="$(sed -n 's/^engine_wait: //p' "$work/last.out" | paste -sd' ')"
}

echo "audio ${seconds}s, runs ${runs} per thread count, ${beside} pairs in one process (medians; ratio: median of the pairs' ours / theirs)"
printf '%7s | %-27s | %-29s | %-29s | %s\n' threads "whole run ms: cli ours" "inference ms: cli ours" "in one process ms: lib ours" "peak kB: cli ours"
for threads in $threads_list; do
  cli_ms=() cli_inf=() cli_kb=() ours_ms=() ours_inf=() ours_kb=() whole=() inference=()
  # A pair's second program meets a machine the first has warmed and loaded: the pairs take turns
  # at going first, so that falls on both.
  for ((i = 1; i <= runs; i++)); do
    if ((i % 2)); then run_cli "$threads"; run_ours "$threads"; else run_ours "$threads"; run_cli "$threads"; fi
    whole+=("$(ratio "${ours_ms[-1]}" "${cli_ms[-1]}")") inference+=("$(ratio "${ours_inf[-1]}" "${cli_inf[-1]}")")
    echo "  threads $threads run $i: whisper-cli ${cli_ms[-1]} ms (inference ${cli_inf[-1]}), ours ${ours_ms[-1]} ms (inference ${ours_inf[-1]}, $ours_wait)" >&2
  done
  one="-"
  if ((beside > 0)); then
    measure "$bench" "$model" "$audio" --threads "$threads" --beside-library "$beside" >/dev/null
    check_threads ours "$threads" "$(sed -n 's/^threads: //p' "$work/last.out")"
    one="$(sed -n 's/^beside_library: .*library median \([0-9.]*\) ms, ours median \([0-9.]*\) ms, ratio median \([0-9.]*\).*/\1 \2  ratio \3/p' "$work/last.out")"
    sed -n 's/^pair /  threads '"$threads"' in one process, pair /p' "$work/last.out" >&2
  fi
  m() { printf '%s\n' "$@" | median; }
  printf '%7s | %6s %6s  ratio %-6s | %7s %7s  ratio %-6s | %-29s | %s %s\n' "$threads" \
    "$(m "${cli_ms[@]}")" "$(m "${ours_ms[@]}")" "$(m "${whole[@]}")" \
    "$(m "${cli_inf[@]}")" "$(m "${ours_inf[@]}")" "$(m "${inference[@]}")" "$one" \
    "$(m "${cli_kb[@]}")" "$(m "${ours_kb[@]}")"
done
