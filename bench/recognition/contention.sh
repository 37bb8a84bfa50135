#!/usr/bin/env bash
# Recognition on a busy machine: our recognition path (the product's thread choice, measuring
# the machine for as long as the recording lasts, as while a user speaks) against whisper.cpp's
# command-line program at its default thread count and at its best one, on the same CPUs, with
# the same background load beside each, alternating. Prints the ratios of the medians and of
# the worst runs.
#   bench/recognition/contention.sh [build-dir]
#   RUNS=20 CPUS="0,1" (default: two of ours, then all of ours) LOADS="busy spawn"
#   SECONDS_OF_AUDIO=1.0 MODEL_SHAPE=tiny (about a second, as a short dictation on a real
#   model; random weights make the small shape decode far longer). The load runs at nice 19 in
#   a session of its own, like a build started from another terminal.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${1:-$root/build}"
tool=contention
MODEL_SHAPE="${MODEL_SHAPE:-tiny}"
source "$root/bench/recognition/programs.sh"

runs="${RUNS:-20}"
seconds="${SECONDS_OF_AUDIO:-1.0}"
listen_ms="$(awk -v s="$seconds" 'BEGIN {printf "%d", s * 1000}')"
audio="$(audio_of "$seconds")"

mapfile -t ours < <(taskset -pc $$ | sed 's/.*: //' | tr ',' '\n' | while IFS=- read -r a b; do seq "$a" "${b:-$a}"; done)
all_cpus="$(IFS=,; echo "${ours[*]}")"
two_cpus="${ours[0]},${ours[1]:-${ours[0]}}"
cpu_sets="${CPUS:-$two_cpus $all_cpus}"
loads="${LOADS:-busy spawn}"

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
count_cpus() { tr ',' '\n' <<<"$1" | wc -l; }

load_pids=()
start_load() {
  local kind="$1" cpus="$2" n
  n="$(count_cpus "$cpus")"
  case "$kind" in
    busy)  # two busy loops per CPU
      for ((i = 0; i < 2 * n; i++)); do
        setsid taskset -c "$cpus" nice -n 19 sh -c 'while :; do :; done' &
        load_pids+=("$!")
      done ;;
    spawn)  # a few hundred short processes a second, as a build or a script makes
      setsid taskset -c "$cpus" nice -n 19 sh -c 'while :; do /bin/true; done' &
      load_pids+=("$!") ;;
  esac
}
stop_load() {
  for pid in "${load_pids[@]}"; do kill -- "-$pid" 2>/dev/null || kill "$pid" 2>/dev/null || true; done
  for pid in "${load_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  load_pids=()
}
trap stop_load EXIT

# Load and recognition of one recording, in ms: ours as it reports them (the time it spends
# measuring the machine first is left out), whisper-cli's whole run.
run_ours() {
  taskset -c "$1" "$bench" "$model" "$audio" --force-cpu --listen "$listen_ms" >"$work/ours.out" 2>"$work/ours.err" \
    || { cat "$work/ours.err" >&2; exit 1; }
  awk '/^load_ms:/ {l = $2} /^inference_ms:/ {i = $2} END {printf "%.1f\n", l + i}' "$work/ours.out"
}
run_cli() {
  local cpus="$1" threads="$2" start end
  local -a t=()
  [ "$threads" = default ] || t=(-t "$threads")
  start="$(now_ms)"
  taskset -c "$cpus" "$whisper_cli" -m "$model" -f "$audio" "${t[@]}" -ng -bs 1 -bo 1 -l auto -np \
    >"$work/cli.out" 2>"$work/cli.err" || { cat "$work/cli.err" >&2; exit 1; }
  end="$(now_ms)"
  echo "$((end - start))"
}

median() { sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
worst() { sort -n | tail -1; }

for cpus in $cpu_sets; do
  n="$(count_cpus "$cpus")"
  for load in $loads; do
    start_load "$load" "$cpus"
    sleep 1
    # The best thread count of whisper-cli under this load, from a few runs of each.
    best="" best_ms=""
    for threads in 1 2 4 8 16 32; do
      ((threads <= n)) || continue
      m="$(for _ in 1 2 3; do run_cli "$cpus" "$threads"; done | median)"
      echo "  cpus $cpus load $load: whisper-cli -t $threads median $m ms" >&2
      if [ -z "$best_ms" ] || awk -v a="$m" -v b="$best_ms" 'BEGIN {exit !(a < b)}'; then best="$threads" best_ms="$m"; fi
    done
    a=() d=() b=() t=()
    for ((i = 1; i <= runs; i++)); do
      a+=("$(run_ours "$cpus")")
      t+=("$(sed -n 's/^threads: //p' "$work/ours.out")")
      d+=("$(run_cli "$cpus" default)")
      b+=("$(run_cli "$cpus" "$best")")
    done
    stop_load
    ma="$(printf '%s\n' "${a[@]}" | median)" wa="$(printf '%s\n' "${a[@]}" | worst)"
    md="$(printf '%s\n' "${d[@]}" | median)" wd="$(printf '%s\n' "${d[@]}" | worst)"
    mb="$(printf '%s\n' "${b[@]}" | median)" wb="$(printf '%s\n' "${b[@]}" | worst)"
    echo "cpus $cpus ($n), load $load, $runs runs each, ${seconds}s of audio; ours took $(printf '%s\n' "${t[@]}" | sort -n | uniq -c | awk '{printf "%s%sx%s threads", sep, $1, $2; sep=", "}')"
    echo "  ours:                     median ${ma} ms, worst ${wa} ms"
    echo "  whisper-cli default:      median ${md} ms, worst ${wd} ms"
    echo "  whisper-cli -t ${best} (best): median ${mb} ms, worst ${wb} ms"
    awk -v a="$ma" -v b="$md" -v c="$wa" -v d="$wd" 'BEGIN {printf "  ours / default: median %.2f, worst %.2f (goal <= 1.0)\n", a / b, c / d}'
    awk -v a="$ma" -v b="$mb" -v c="$wa" -v d="$wb" 'BEGIN {printf "  ours / best:    median %.2f, worst %.2f (goal <= 1.2)\n", a / b, c / d}'
  done
done
