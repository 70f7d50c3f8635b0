#!/usr/bin/env bash
# The install and the systemd user unit: `cmake --install` of the build into a fresh
# prefix puts the programs, the desktop entry, the icon and the unit in place, each
# entry naming the installed program; the unit passes `systemd-analyze verify` (when
# systemd's tools are here); and the unit's command, started with the unit's environment
# as the user manager would start it, registers the service as running and, on the
# SIGTERM with which systemd stops a unit, registers it as stopped and exits 0.
#   tests/install_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in bin/olm bin/trawlix share/applications/trawlix.desktop \
  share/icons/hicolor/48x48/apps/trawlix.png share/icons/hicolor/scalable/apps/trawlix.svg \
  share/systemd/user/trawlix.service; do
  [ -e "$prefix/$f" ] || fail "not installed: $f"
done
unit="$prefix/share/systemd/user/trawlix.service"
grep -qx "Exec=$prefix/bin/trawlix" "$prefix/share/applications/trawlix.desktop" ||
  fail "the desktop entry does not start the installed trawlix"
grep -qx "ExecStart=$prefix/bin/trawlix --headless" "$unit" ||
  fail "the unit does not start the installed trawlix without a window"
grep -qx "Restart=on-failure" "$unit" || fail "the unit does not restart on failure"

if command -v systemd-analyze >/dev/null; then
  mkdir -m 700 "$work/runtime"
  report=$(XDG_RUNTIME_DIR="$work/runtime" systemd-analyze verify --user "$unit" 2>&1) ||
    fail "systemd-analyze verify: $report"
  [ -z "$report" ] || fail "systemd-analyze verify: $report"
fi

# The unit's environment, %h being the user's home, and its command.
home="$work/home"
mkdir -p "$home"
envs=(HOME="$home")
while IFS= read -r line; do
  envs+=("${line//%h/$home}")
done < <(sed -n 's/^Environment=//p' "$unit")
read -r -a command < <(sed -n 's/^ExecStart=//p' "$unit")
root="$home/.local/share/olm"
[ "${envs[*]}" = "HOME=$home OLM_ROOT=$root OLM_CODEPAGE=1250" ] ||
  fail "unexpected environment: ${envs[*]}"

# Nothing else of this process's environment, but a sanitizer build's settings.
for v in ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS; do
  [ -n "${!v:-}" ] && envs+=("$v=${!v}")
done
olm() { env -i "${envs[@]}" "$prefix/bin/olm" "$@"; }
source "$(dirname "$0")/support/service_family.sh"
make_service_family "$root" olm

env -i "${envs[@]}" "${command[@]}" </dev/null >"$work/trawlix.out" 2>&1 &
pid=$!
running=
for _ in $(seq 300); do
  running=$(olm query 'C:\OLM\STATUS' 'Trawlix running' || true)
  [ "$running" = Yes ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
[ "$running" = Yes ] || fail "the service did not register: $(cat "$work/trawlix.out")"

kill -TERM "$pid"
status=0
wait "$pid" || status=$?
pid=
[ "$status" -eq 0 ] || fail "exit status $status on SIGTERM: $(cat "$work/trawlix.out")"
running=$(olm query 'C:\OLM\STATUS' 'Trawlix running' || true)
[ "$running" = No ] || fail "Trawlix running reads '$running' after the stop"
echo "installed into $prefix; the unit verified, started and stopped"
