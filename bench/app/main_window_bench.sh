#!/usr/bin/env bash
# Benchmarks of the program vidmora, each against a fresh private X server:
#
#  1. Cold start: from the program's start to the main window's first
#     composed frame on screen (the play bar drawn), against SMPlayer's start
#     to its main window mapped, both on the same X server, taken in turns,
#     median of RUNS each (bench_app_first_frame watches the X server). The
#     time to vidmora's window mapped is given too. The script installs
#     SMPlayer (apt-get) when it is missing.
#  2. Resident memory of vidmora with the home screen shown (VmRSS).
#  3. CPU of vidmora alone (the player excluded) while a film plays for
#     10 s, in percent of one core, from /proc/<pid>/stat.
#
#   bench/app/main_window_bench.sh [RUNS]     (default 7; run from the tree)
#
# Needs the built vidmora, vidmora-server, vidmora-cli and
# bench_app_first_frame, and runs the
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
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
first_frame=build/bench/app/bench_app_first_frame

# The main window stands at (50, 50); its play bar fills the screen's rows
# 600 to 659 once it is drawn.
painted=() mapped=() smplayer=()
for _ in $(seq "$runs"); do
  painted+=("$("$first_frame" --name 'Vidmora媒体' --painted 48 600 964 60 -- "$vidmora")"); sleep 0.3
  mapped+=("$("$first_frame" --name 'Vidmora媒体' -- "$vidmora")"); sleep 0.3
  smplayer+=("$("$first_frame" --class smplayer -- smplayer)"); sleep 0.3
done
echo "cold start, median of $runs (ms):"
echo "  vidmora, first frame on screen  $(printf '%s\n' "${painted[@]}" | median)   (runs: ${painted[*]})"
echo "  vidmora, main window mapped     $(printf '%s\n' "${mapped[@]}" | median)   (runs: ${mapped[*]})"
echo "  smplayer, main window mapped    $(printf '%s\n' "${smplayer[@]}" | median)   (runs: ${smplayer[*]})"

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
