#!/usr/bin/env bash
# The Debian package: `cpack -G DEB` packs the build; the package holds the programs (and
# the desktop window's module when the build has one), their man pages and completion,
# the desktop entry, the icon and the user units; unpacked into a scratch folder
# (dpkg-deb -x) its olm and trawlix run and tell their version; and it declares what the
# programs and the module need (dpkg-deb --info).
#   tests/package_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
command -v cpack >/dev/null && command -v dpkg-deb >/dev/null || {
  echo "no cpack or dpkg-deb: skipped"
  exit 0
}

(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1) ||
  fail "cpack: $(cat "$work/cpack.log")"
deb=$(ls "$work"/out/*.deb)
[ -f "$deb" ] || fail "no package made: $(cat "$work/cpack.log")"

contents=$(dpkg-deb -c "$deb")
for f in usr/bin/olm usr/bin/trawlix usr/share/man/man1/olm.1 usr/share/man/man1/trawlix.1 \
  usr/share/bash-completion/completions/olm usr/share/applications/trawlix.desktop \
  usr/share/icons/hicolor/48x48/apps/trawlix.png usr/share/systemd/user/trawlix.service \
  usr/share/systemd/user/olm-postoffice.service; do
  grep -q "\./$f\$" <<<"$contents" || fail "not in the package: $f"
done

# The desktop window's module, when the build has one.
module=$(cd "$build" && find . -path ./_CPack_Packages -prune -o -name olm-fltk-window.so -print |
  head -1)
module=${module#./}
if [ -n "$module" ]; then
  grep -q "\./usr/$module\$" <<<"$contents" || fail "not in the package: usr/$module"
fi

dpkg-deb -x "$deb" "$work/root"
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
[ "$("$work/root/usr/bin/olm" --version)" = "olm $version" ] || fail "olm --version from the package"
[ "$("$work/root/usr/bin/trawlix" --version)" = "trawlix $version" ] ||
  fail "trawlix --version from the package"
grep -qx "ExecStart=/usr/bin/trawlix --headless" "$work/root/usr/share/systemd/user/trawlix.service" ||
  fail "the packaged unit does not start /usr/bin/trawlix"

info=$(dpkg-deb --info "$deb")
grep -q "^ Package: olm$" <<<"$info" || fail "package name: $info"
grep -q "^ Version: $version$" <<<"$info" || fail "package version: $info"
depends=$(sed -n 's/^ Depends: //p' <<<"$info")
# Every shared library the programs load comes from a package the package depends on.
for lib in libc6 libstdc++6; do
  grep -q "\b$lib\b" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
# (The libraries a program names itself; theirs come with their packages.)
for program in olm trawlix ${module:+"$module"}; do
  binary="$work/root/usr/bin/$program"
  [ -f "$binary" ] || binary="$work/root/usr/$program"
  libraries=$(ldd "$binary")
  while read -r name; do
    so=$(sed -n "s|^[[:space:]]*$name => \(/[^ ]*\) .*|\1|p" <<<"$libraries")
    [ -n "$so" ] || fail "$program needs $name, which is not found"
    owner=$({ dpkg -S "$so" || dpkg -S "$(readlink -f "$so")"; } 2>/dev/null | head -1 | cut -d: -f1) ||
      true
    [ -n "$owner" ] || continue
    grep -q "\b$owner\b" <<<"$depends" || fail "$program needs $so of $owner; Depends: $depends"
  done < <(objdump -p "$binary" | awk '$1 == "NEEDED" { print $2 }')
done
echo "packaged $deb: $depends"
