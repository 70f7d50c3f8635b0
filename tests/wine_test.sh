#!/usr/bin/env bash
# Beside the family's Windows programs: Wine's own cmd.exe on a family root that is its
# prefix. cmd appends keys to a databank while olm rewrites it, and writes search
# requests in three appends each while trawlix takes them; every key must stay and
# every request be answered whole. cmd copies what olm wrote byte for byte, and a
# code page 1250 file name made by either side is found by the other.
#   tests/wine_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || {
  echo "SKIP: no $wine"
  exit 77
}
work=$(mktemp -d)
trawlix_pid=
cleanup() {
  [ -n "$trawlix_pid" ] && kill -KILL "$trawlix_pid" 2>/dev/null || true
  WINEPREFIX="$work/root" "${wine%/*}/wineserver" -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Wine's ANSI code page follows the locale: 1250 under a Central-European one.
export LC_ALL=cs_CZ.UTF-8 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEPREFIX="$work/root"
unset DISPLAY WAYLAND_DISPLAY
export OLM_ROOT="$work/root" OLM_CODEPAGE=1250
olm() { "$build/bin/olm" "$@"; }
cmd() { "$wine" cmd /c "$@" </dev/null; }
cp1250() { printf '%s' "$1" | iconv -f UTF-8 -t CP1250; }

"$wine" wineboot -i >/dev/null 2>&1 || fail "wineboot -i"
# A server that stays between the cmd runs, as it does while a family's programs run.
"${wine%/*}/wineserver" -p
[ -e "$OLM_ROOT/dosdevices/c:" ] || fail "no drive C: in the prefix"
olm init --local-id 127.0.0.1 >/dev/null
mkdir -p "$OLM_ROOT/drive_c/Shop"

# cmd appends while olm rewrites (a remove rewrites the databank).
keys=300
olm set 'C:\Shop\Prices' Apple 1.20
cmd "for /L %i in (1,1,$keys) do @echo k%i=v>>C:\\Shop\\Prices" &
cmd_pid=$!
rewrites=0
while kill -0 "$cmd_pid" 2>/dev/null; do
  olm set 'C:\Shop\Prices' Pear "0.$rewrites" >/dev/null || fail "olm set"
  olm remove 'C:\Shop\Prices' Pear >/dev/null || fail "olm remove"
  rewrites=$((rewrites + 1))
done
wait "$cmd_pid" || fail "cmd's appends"
lost=0
for ((i = 1; i <= keys; i++)); do
  [ "$(olm query 'C:\Shop\Prices' "k$i")" = v ] || lost=$((lost + 1))
done
[ "$lost" -eq 0 ] || fail "$lost of $keys keys cmd appended were lost to $rewrites rewrites"
[ "$(olm query 'C:\Shop\Prices' Apple)" = 1.20 ] || fail "olm's own key lost"
echo "cmd appended $keys keys during $rewrites rewrites: none lost"

# cmd writes requests in three appends each while trawlix takes them.
requests=15
for ((i = 1; i <= requests; i++)); do
  printf 'Key%d=found\r\n' "$i" >"$OLM_ROOT/drive_c/Shop/B$i"
done
"$build/bin/trawlix" --headless 2>"$work/trawlix.err" &
trawlix_pid=$!
for ((t = 0; t < 100; t++)); do
  [ "$(olm query 'C:\OLM\STATUS' 'Trawlix running')" = Yes ] && break
  sleep 0.1
done
inbox=$(olm query 'C:\FileLoc' 'Trawlix interface')
cmd "for /L %i in (1,1,$requests) do @(echo --- Entry by TLP Default on cmd>>$inbox& echo SET SOURCE = 127.0.0.1>>$inbox& echo C:\\Shop\\B%i, key>>$inbox)"
answers=$(olm query 'C:\FileLoc' 'OLMC Data variables')
unanswered=$requests
for ((t = 0; t < 200 && unanswered > 0; t++)); do
  unanswered=0
  for ((i = 1; i <= requests; i++)); do
    [ "$(olm query "$answers" "C:\\Shop\\B$i searching completed")" = Yes ] ||
      unanswered=$((unanswered + 1))
  done
  [ "$unanswered" -eq 0 ] || sleep 0.05
done
[ "$unanswered" -eq 0 ] || fail "$unanswered of $requests requests written in pieces unanswered"
for ((i = 1; i <= requests; i++)); do
  [ "$(olm query "$answers" "C:\\Shop\\B$i search result1")" = "Key$i" ] ||
    fail "request $i answered without its result"
done
kill -TERM "$trawlix_pid"
wait "$trawlix_pid" || fail "trawlix exit status $?"
trawlix_pid=
echo "cmd wrote $requests requests in three appends each: all answered whole"

# Code page 1250 names and contents both ways.
olm set "$(cp1250 'C:\Shop\Čaj')" "$(cp1250 'Žena')" "$(cp1250 'ŘEPA')"
cmd 'copy C:\Shop\Čaj C:\Shop\copy' >/dev/null || fail "cmd's copy"
cmp "$OLM_ROOT/drive_c/Shop/Čaj" "$OLM_ROOT/drive_c/Shop/copy" || fail "cmd's copy differs"
cmd 'mkdir C:\Shop\Šuplík& echo Kč=1>C:\Shop\Šuplík\Účet' || fail "cmd's mkdir and echo"
[ "$(olm query "$(cp1250 'c:\shop\ŠUPLÍK\účet')" "$(cp1250 'Kč')")" = 1 ] ||
  fail "olm does not find what cmd wrote under a 1250 name"
cmd 'if exist C:\SHOP\čaj (exit 0) else (exit 1)' || fail "cmd does not find olm's 1250 name"
echo "code page 1250 names and contents: both ways"
