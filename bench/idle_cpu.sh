#!/usr/bin/env bash
# The cost of an idle service: starts trawlix --headless on a throw-away family at pulse
# 1000, lets it settle, and reports its CPU use (percent of one core) and resident memory
# over SECONDS seconds (default 60).
#
#     bench/idle_cpu.sh [SECONDS] [BUILD_DIR]   # after building (default build/)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
bin="$(cd "${2:-build}" && pwd)/bin"
root=$(mktemp -d)
export OLM_ROOT=$root
trap 'kill -TERM $pid 2>/dev/null || true; wait $pid 2>/dev/null || true; rm -rf "$root"' EXIT
source tests/support/service_family.sh
make_service_family "$root" "$bin/olm"
"$bin/trawlix" --headless &
pid=$!
sleep 5 # the interval climbs to the pulse within a few seconds
ticks=$(getconf CLK_TCK)
cpu() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
before=$(cpu)
sleep "$seconds"
after=$(cpu)
rss=$(awk '/^VmRSS/ {print $2}' "/proc/$pid/status")
awk -v d=$((after - before)) -v t="$ticks" -v s="$seconds" -v rss="$rss" 'BEGIN {
  printf "trawlix --headless idle at pulse 1000 for %d s: CPU %.3f %% of one core, resident %.1f MB\n",
    s, 100 * d / t / s, rss / 1024 }'
