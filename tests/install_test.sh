#!/usr/bin/env bash
# The install and the systemd user units: `cmake --install` of the build into a fresh
# prefix puts the programs, the desktop window's module, their man pages and bash
# completion, the desktop entry, the icon and the units in place, each entry naming the
# installed program; the man pages format without warnings and name every command; the units pass `systemd-analyze
# verify` and score as hardened in `systemd-analyze security` (when systemd's tools are
# here); the family root follows XDG_DATA_HOME; and the unit's command, started with the
# unit's environment as the user manager would start it, registers the service as
# running and, on the SIGTERM with which systemd stops a unit, registers it as stopped
# and exits 0; a windowed start of the installed trawlix loads the installed module.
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
  share/systemd/user/trawlix.service share/systemd/user/olm-postoffice.service \
  share/man/man1/olm.1 share/man/man1/trawlix.1 share/bash-completion/completions/olm; do
  [ -e "$prefix/$f" ] || fail "not installed: $f"
done
# The desktop window's module, installed where the programs look for it: at the same
# place relative to them as in the build.
module=$(cd "$build" && find . -path ./_CPack_Packages -prune -o -name olm-fltk-window.so -print |
  head -1)
module=${module#./}
[ -z "$module" ] || [ -f "$prefix/$module" ] || fail "not installed: the window module $module"
unit="$prefix/share/systemd/user/trawlix.service"
postoffice_unit="$prefix/share/systemd/user/olm-postoffice.service"
grep -qx "ExecStart=$prefix/bin/olm postoffice" "$postoffice_unit" ||
  fail "the post office unit does not start the installed olm"

# The man pages: formatted without a warning, and every command of olm in its page.
if command -v groff >/dev/null; then
  for page in olm trawlix; do
    warnings=$(groff -man -Tutf8 -ww -z "$prefix/share/man/man1/$page.1" 2>&1) ||
      fail "$page.1 does not format: $warnings"
    [ -z "$warnings" ] || fail "$page.1: $warnings"
  done
  manual=$(groff -man -Tascii -P-cbou "$prefix/share/man/man1/olm.1" 2>/dev/null | tr -s ' \n' ' ')
  while IFS= read -r command; do
    [[ $manual == *" $command "* ]] || fail "olm.1 does not name '$command'"
  done < <("$prefix/bin/olm" --help | sed -n 's/^  \([a-z][a-z-]*\( [a-z][a-z-]*\)\?\)\( [A-Z[].*\| *\)$/\1/p' |
    sed 's/ *$//')
fi

# The completion: loaded by bash, it offers the commands and a group's subcommands.
completions() {
  bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1));
           _olm; printf "%s\n" "${COMPREPLY[@]}"' _ "$prefix/share/bash-completion/completions/olm" "$@"
}
[ "$(completions olm que)" = query ] || fail "completion of 'que': $(completions olm que)"
[ "$(completions olm serial ne)" = next ] || fail "completion of 'serial ne'"
[ "$(completions olm search --js)" = --json ] || fail "completion of 'search --js'"
grep -qx "Exec=$prefix/bin/trawlix" "$prefix/share/applications/trawlix.desktop" ||
  fail "the desktop entry does not start the installed trawlix"
grep -qx "ExecStart=$prefix/bin/trawlix --headless" "$unit" ||
  fail "the unit does not start the installed trawlix without a window"
grep -qx "Restart=on-failure" "$unit" || fail "the unit does not restart on failure"

if command -v systemd-analyze >/dev/null; then
  mkdir -m 700 "$work/runtime"
  for u in "$unit" "$postoffice_unit"; do
    # The units name the man pages: looked up where they were installed.
    report=$(MANPATH="$prefix/share/man" XDG_RUNTIME_DIR="$work/runtime" \
      systemd-analyze verify --user "$u" 2>&1) ||
      fail "systemd-analyze verify: $report"
    [ -z "$report" ] || fail "systemd-analyze verify: $report"
    # The exposure score (0 safest, 10 UNSAFE): no worse than MEDIUM.
    score=$(systemd-analyze security --offline=yes "$u" 2>/dev/null |
      sed -n 's/.*Overall exposure level for [^:]*: \([0-9.]*\).*/\1/p')
    [ -n "$score" ] || fail "no exposure score for $u"
    awk -v s="$score" 'BEGIN { exit !(s < 7.0) }' || fail "$u scores $score in systemd-analyze security"
  done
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
[ "${envs[*]}" = "HOME=$home OLM_CODEPAGE=1250" ] || fail "unexpected environment: ${envs[*]}"

# Nothing else of this process's environment, but a sanitizer build's settings.
for v in ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS; do
  [ -n "${!v:-}" ] && envs+=("$v=${!v}")
done
olm() { env -i "${envs[@]}" "$prefix/bin/olm" "$@"; }
# Without OLM_ROOT the family is $XDG_DATA_HOME/olm, else ~/.local/share/olm.
[ "$(env -i "${envs[@]}" XDG_DATA_HOME="$work/xdg" "$prefix/bin/olm" host-path 'C:\')" = \
  "$work/xdg/olm/drive_c" ] ||
  fail "XDG_DATA_HOME is not the family's home"
[ "$(olm host-path 'C:\')" = "$root/drive_c" ] || fail "~/.local/share/olm is not the default"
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

# A windowed start of the installed trawlix (no display answers at :987, so it shows the
# terminal status) loads the installed module, and says nothing about it.
if [ -n "$module" ]; then
  env -i "${envs[@]}" DISPLAY=:987 "$prefix/bin/trawlix" </dev/null >"$work/windowed.out" 2>&1 &
  pid=$!
  for _ in $(seq 300); do
    grep -qs serving "$work/windowed.out" && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  grep -q "$(readlink -f "$prefix/$module")" "/proc/$pid/maps" ||
    fail "the installed trawlix did not load $prefix/$module: $(cat "$work/windowed.out")"
  kill -TERM "$pid"
  status=0
  wait "$pid" || status=$?
  pid=
  [ "$status" -eq 0 ] || fail "windowed: exit status $status on SIGTERM"
  ! grep -q "no desktop window" "$work/windowed.out" || fail "$(cat "$work/windowed.out")"
fi
echo "installed into $prefix; the unit verified, started and stopped"
