#!/usr/bin/env bash
# Benchmarks of the program vidmora, each against a fresh private X server:
#
#  1. Cold start: from the program's start to its main window mapped and
#     shown, against SMPlayer's start to its main window shown, both polled
#     every few milliseconds on the same X server, median of RUNS each.
#     The script installs SMPlayer (apt-get) when it is missing.
#  2. Resident memory of vidmora with the home screen shown (VmRSS).
#  3. CPU of vidmora alone (the player excluded) while a film plays for
#     10 s, in percent of one core, from /proc/<pid>/stat.
#
#   bench/app/main_window_bench.sh [RUNS]     (default 7; run from the tree)
#
# Needs the built vidmora, vidmora-server and vidmora-cli, and runs the
# server on a demo library in build/bench-library. Targets: cold start
# under half of SMPlayer's, memory under 60 MB, CPU under 1 %.
set -euo pipefail
cd "$(dirname "$0")/../.."
runs=${1:-7}
vidmora=build/app/vidmora

if ! command -v smplayer >/dev/null; then
  echo "installing SMPlayer for the comparison" >&2
  if [ "$(id -u)" -eq 0 ]; then apt-get install -y --no-install-recommends smplayer >/dev/null
  else sudo apt-get install -y --no-install-recommends smplayer >/dev/null; fi
fi

pids=()
# Last started, first ended: vidmora goes while its X server is still there,
# so it ends in order and removes its player copy.
cleanup() {
  for (( i=${#pids[@]}-1; i>=0; i-- )); do
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
}
trap cleanup EXIT

number_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -noreset +extension RANDR 3>"$number_file" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$number_file" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$number_file")"
rm -f "$number_file"

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

# Milliseconds from a program's start until a visible window matches.
time_to_window() {  # time_to_window 'search arguments' program args...
  local search=$1; shift
  local start; start=$(now_ms)
  "$@" >/dev/null 2>&1 &
  local pid=$!
  # shellcheck disable=SC2086
  until xdotool search --onlyvisible $search >/dev/null 2>&1; do sleep 0.005; done
  echo $(( $(now_ms) - start ))
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  sleep 0.3
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

echo "cold start, median of $runs (ms):"
v=$(for _ in $(seq "$runs"); do time_to_window "--name ^Vidmora媒体$" "$vidmora"; done | median)
s=$(for _ in $(seq "$runs"); do time_to_window "--class smplayer" smplayer; done | median)
echo "  vidmora  $v"
echo "  smplayer $s"

# The server and the main window for the memory and CPU figures.
library=build/bench-library
VIDMORA_SERVER=build/server/vidmora-server scripts/make-demo-library "$library" >/dev/null
build/server/vidmora-server --library "$library" --quiet &
pids+=($!)
for _ in $(seq 100); do build/tools/vidmora-cli server-request vmhome >/dev/null 2>&1 && break; sleep 0.1; done
"$vidmora" &
app=$!
pids+=($app)
until xdotool search --onlyvisible --name '^Vidmora媒体$' >/dev/null 2>&1; do sleep 0.05; done
sleep 3
echo "resident memory with the home screen: $(awk '/VmRSS/ {printf "%.1f MB", $2 / 1024}' /proc/$app/status)"

# A 20-second film: the link box, then the play button.
hash=$(printf '%s' 'films/彩条测试.mp4' | sha1sum | cut -c1-40 | tr a-f A-F)
cp tests/fixtures/clip-long.mp4 "$library/films/彩条测试.mp4"
printf '%s' "magnet:?xt=urn:btih:$hash" | xclip -selection clipboard
xdotool mousemove 460 62 click 1
sleep 0.5
xdotool mousemove 766 62 click 1
until pgrep -f -- '-sla[v]e' >/dev/null; do sleep 0.05; done
sleep 2
ticks() { awk '{print $14 + $15}' "/proc/$app/stat"; }
t0=$(ticks); s0=$(now_ms)
sleep 10
t1=$(ticks); s1=$(now_ms)
hz=$(getconf CLK_TCK)
awk -v t="$((t1 - t0))" -v hz="$hz" -v ms="$((s1 - s0))" \
  'BEGIN {printf "CPU of vidmora while a film plays: %.2f %% of a core\n", 100 * t / hz / (ms / 1000)}'
