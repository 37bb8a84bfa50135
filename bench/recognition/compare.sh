#!/usr/bin/env bash
# Times our recognition path against whisper.cpp's own command-line program: same generated
# model (the dimensions of the "small" q5_1 model), same audio, same thread count, greedy
# decoding with one candidate, CPU. Prints the median of each and the ratios.
#   bench/recognition/compare.sh [build-dir]     (RUNS=3, SECONDS_OF_AUDIO=5.7, THREADS=ours)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${1:-$root/build}"
tool=compare
source "$root/bench/recognition/programs.sh"
[ -x /usr/bin/time ] || { echo "compare: GNU time (/usr/bin/time) is needed for peak memory" >&2; exit 1; }

runs="${RUNS:-3}"
seconds="${SECONDS_OF_AUDIO:-5.7}"
threads="${THREADS:-$("$bench" --thread-count)}"
audio="$(audio_of "$seconds")"

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

# Runs a command; prints "<wall ms> <peak kB>".
measure() {
  local mem="$work/mem.txt" start end
  start="$(now_ms)"
  /usr/bin/time -f '%M' -o "$mem" "$@" >"$work/last.out" 2>"$work/last.err" \
    || { cat "$work/last.err" >&2; echo "compare: $1 failed" >&2; exit 1; }
  end="$(now_ms)"
  echo "$((end - start)) $(tail -1 "$mem")"
}

median() { sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
minimum() { sort -n | head -1; }

ours_ms=() ours_kb=() cli_ms=() cli_kb=()
for ((i = 1; i <= runs; i++)); do
  read -r ms kb < <(measure "$whisper_cli" -m "$model" -f "$audio" -t "$threads" -ng -bs 1 -bo 1 -l auto -np)
  cli_ms+=("$ms") cli_kb+=("$kb")
  read -r ms kb < <(measure "$bench" "$model" "$audio" --threads "$threads")
  ours_ms+=("$ms") ours_kb+=("$kb")
  echo "run $i: whisper-cli ${cli_ms[-1]} ms ${cli_kb[-1]} kB; ours ${ours_ms[-1]} ms ${ours_kb[-1]} kB" >&2
  grep -E '^(backend|load_ms|inference_ms):' "$work/last.out" | sed 's/^/  ours /' >&2
done

m_ours_ms="$(printf '%s\n' "${ours_ms[@]}" | median)"
m_ours_kb="$(printf '%s\n' "${ours_kb[@]}" | median)"
m_cli_ms="$(printf '%s\n' "${cli_ms[@]}" | median)"
m_cli_kb="$(printf '%s\n' "${cli_kb[@]}" | median)"
echo "audio ${seconds}s, threads ${threads}, runs ${runs} (medians of whole-process wall time and peak RSS)"
echo "whisper-cli (-ng): ${m_cli_ms} ms, ${m_cli_kb} kB"
echo "ours:              ${m_ours_ms} ms, ${m_ours_kb} kB"
awk -v a="$m_ours_ms" -v b="$m_cli_ms" 'BEGIN {printf "wall time ratio (ours / whisper-cli): %.3f\n", a / b}'
# On a busy machine the fastest run says more about the code than the median does.
min_ours="$(printf '%s\n' "${ours_ms[@]}" | minimum)"
min_cli="$(printf '%s\n' "${cli_ms[@]}" | minimum)"
awk -v a="$min_ours" -v b="$min_cli" 'BEGIN {printf "fastest-run wall time ratio (ours / whisper-cli): %.3f (%d / %d ms)\n", a / b, a, b}'
awk -v a="$m_ours_kb" -v b="$m_cli_kb" 'BEGIN {printf "peak memory ratio (ours / whisper-cli): %.3f\n", a / b}'
