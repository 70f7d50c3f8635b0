#!/usr/bin/env bash
# Request-to-answer time of olm search on an idle service at pulse 1000: starts trawlix
# --headless on a throw-away family, lets its interval settle at the pulse, then runs
# COUNT searches (default 50) one after another, each after a pause, and prints the median
# and the slowest wall time of a whole olm search (process start included), beside the same
# for an olm query of the data-variables databank (the cost of starting olm at all).
#
#     bench/search_latency.sh [COUNT] [BUILD_DIR]   # after building (default build/)
set -euo pipefail
cd "$(dirname "$0")/.."
count=${1:-50}
bin="$(cd "${2:-build}" && pwd)/bin"
root=$(mktemp -d)
export OLM_ROOT=$root
trap 'kill -TERM $pid 2>/dev/null || true; wait $pid 2>/dev/null || true; rm -rf "$root"' EXIT
source tests/support/service_family.sh
make_service_family "$root" "$bin/olm"
mkdir -p "$root/drive_c/Shop"
"$bin/olm" batch <<'EOF2' >/dev/null
set C:\Shop\Prices Apple 1.20
set C:\Shop\Prices Pear 0.90
EOF2
"$bin/trawlix" --headless &
pid=$!
sleep 5
times=()
base=()
for _ in $(seq "$count"); do
  sleep 1.1 # idle again: the interval is back near the pulse
  start=$(date +%s%N)
  "$bin/olm" search 'C:\Shop\Prices' pear >/dev/null
  end=$(date +%s%N)
  times+=($(((end - start) / 1000)))
  start=$(date +%s%N)
  "$bin/olm" query 'C:\OLM\DataVars' 'C:\Shop\Prices searching completed' >/dev/null
  end=$(date +%s%N)
  base+=($(((end - start) / 1000)))
done
report() {
  printf '%s\n' "${@:2}" | sort -n | awk -v what="$1" '{ t[NR] = $1 } END {
    printf "%s, %d runs: median %.1f ms, slowest %.1f ms\n", what, NR, t[int((NR + 1) / 2)] / 1000,
      t[NR] / 1000 }'
}
report "olm search on an idle trawlix at pulse 1000" "${times[@]}"
report "olm query (baseline: starting olm)" "${base[@]}"
