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
  [ -n "${KEEP_WORK:-}" ] && echo "kept $work" || rm -rf "$work"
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
# How often cmd was refused a file ("Sharing violation": a replacement of ours held its
# lease at that moment; cmd says so, as on Windows when another program holds a file).
refused() { grep -c "Sharing violation" "$1" || true; }

"$wine" wineboot -i >/dev/null 2>&1 || fail "wineboot -i"
# A server that stays between the cmd runs, as it does while a family's programs run.
"${wine%/*}/wineserver" -p || true
[ -e "$OLM_ROOT/dosdevices/c:" ] || fail "no drive C: in the prefix"
olm init --local-id 127.0.0.1 >/dev/null
mkdir -p "$OLM_ROOT/drive_c/Shop"

# cmd appends while olm rewrites: each value is longer than the last, so it does not fit
# in place and the databank is rewritten. (Appends of ours at the same moment are another
# matter: cmd's `>>` does not append atomically and may write over them.)
keys=300
olm set 'C:\Shop\Prices' Apple 1
cmd "for /L %i in (1,1,$keys) do @echo k%i=v>>C:\\Shop\\Prices" >"$work/appends.out" 2>&1 &
cmd_pid=$!
rewrites=0 apple=1
while kill -0 "$cmd_pid" 2>/dev/null; do
  apple+=0
  olm set 'C:\Shop\Prices' Apple "$apple" >/dev/null || fail "olm set"
  rewrites=$((rewrites + 1))
done
wait "$cmd_pid" || fail "cmd's appends"
lost=0
for ((i = 1; i <= keys; i++)); do
  [ "$(olm query 'C:\Shop\Prices' "k$i")" = v ] || lost=$((lost + 1))
done
refusals=$(refused "$work/appends.out")
[ "$lost" -le "$refusals" ] ||
  fail "$lost of $keys keys cmd appended were lost to $rewrites rewrites ($refusals refused)"
[ "$(olm query 'C:\Shop\Prices' Apple)" = "$apple" ] || fail "olm's own value lost"
echo "cmd appended $keys keys during $rewrites rewrites: none lost unseen ($refusals refused)"

# cmd writes requests in three appends each while trawlix takes them.
requests=30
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
# One line per request, as a batch file of the family would write it: the odd ones in
# three appends, the even ones in one (`type` of a prepared request).
for ((i = 1; i <= requests; i++)); do
  if ((i % 2)); then
    printf '@echo --- Entry by TLP Default on cmd>>%s & echo SET SOURCE = 127.0.0.1>>%s & echo C:\\Shop\\B%d, key>>%s\r\n' \
      "$inbox" "$inbox" "$i" "$inbox"
  else
    printf -- '--- Entry by TLP Default on cmd\r\nSET SOURCE = 127.0.0.1\r\nC:\\Shop\\B%d, key\r\n' "$i" \
      >"$OLM_ROOT/drive_c/request$i.txt"
    printf '@type C:\\request%d.txt>>%s\r\n' "$i" "$inbox"
  fi
done >"$OLM_ROOT/drive_c/requests.bat"
cmd 'C:\requests.bat' >"$work/requests.out" 2>&1
answers=$(olm query 'C:\FileLoc' 'OLMC Data variables')
refusals=$(refused "$work/requests.out")
unanswered=$requests
for ((t = 0; t < 200 && unanswered > refusals; t++)); do
  unanswered=0
  for ((i = 1; i <= requests; i++)); do
    [ "$(olm query "$answers" "C:\\Shop\\B$i searching completed")" = Yes ] ||
      unanswered=$((unanswered + 1))
  done
  [ "$unanswered" -le "$refusals" ] || sleep 0.05
done
[ "$unanswered" -le "$refusals" ] ||
  fail "$unanswered of $requests requests unanswered ($refusals refused)"
for ((i = 1; i <= requests; i++)); do
  [ "$(olm query "$answers" "C:\\Shop\\B$i searching completed")" = Yes ] || continue
  [ "$(olm query "$answers" "C:\\Shop\\B$i search result1")" = "Key$i" ] ||
    fail "request $i answered without its result"
done
kill -TERM "$trawlix_pid"
wait "$trawlix_pid" || fail "trawlix exit status $?"
trawlix_pid=
echo "cmd wrote $requests requests, half of them in three appends: all answered whole" \
  "but those refused ($refusals)"

# Code page 1250 names and contents both ways.
olm set "$(cp1250 'C:\Shop\Čaj')" "$(cp1250 'Žena')" "$(cp1250 'ŘEPA')"
cmd 'copy C:\Shop\Čaj C:\Shop\copy' >/dev/null || fail "cmd's copy"
cmp "$OLM_ROOT/drive_c/Shop/Čaj" "$OLM_ROOT/drive_c/Shop/copy" || fail "cmd's copy differs"
cmd 'mkdir C:\Shop\Šuplík& echo Kč=1>C:\Shop\Šuplík\Účet' || fail "cmd's mkdir and echo"
[ "$(olm query "$(cp1250 'c:\shop\ŠUPLÍK\účet')" "$(cp1250 'Kč')")" = 1 ] ||
  fail "olm does not find what cmd wrote under a 1250 name"
cmd 'if exist C:\SHOP\čaj (exit 0) else (exit 1)' || fail "cmd does not find olm's 1250 name"
echo "code page 1250 names and contents: both ways"
