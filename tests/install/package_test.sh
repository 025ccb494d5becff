#!/bin/sh
# Makes the Debian package of the build with CPack and checks it: its fields, its contents
# (dpkg-deb -c), that lintian finds no error and no warning in it, and that the program
# unpacked from it runs.
# Usage: package_test.sh BUILD_DIR
set -eu
build=$1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
fail() { echo "package test: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 ||
  { cat "$out/cpack.log" >&2; fail "cpack failed"; }
deb=$(ls "$out"/*.deb)
[ "$(dpkg-deb -f "$deb" Package)" = vls ] || fail "Package"
[ "$(dpkg-deb -f "$deb" Version)" = 1.35 ] || fail "Version"
[ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "no Maintainer"
[ -n "$(dpkg-deb -f "$deb" Description)" ] || fail "no Description"
depends=$(dpkg-deb -f "$deb" Depends)
printf '%s\n' "$depends" | grep -q 'libc6' || fail "Depends: $depends"
# Every package it depends on is one this system has installed, so it installs here.
for name in $(printf '%s\n' "$depends" | tr ',' '\n' | sed 's/^ *//; s/[ (|].*//'); do
  [ -z "$name" ] && continue
  status=$(dpkg-query -W -f '${Status}' "$name" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || fail "depends on $name, which is not installed"
done

contents=$(dpkg-deb -c "$deb")
for f in ./usr/bin/vls ./usr/share/man/man1/vls.1.gz ./usr/share/bash-completion/completions/vls \
         ./usr/share/doc/vls/copyright ./usr/share/doc/vls/changelog.gz ./usr/share/vls/colors; do
  printf '%s\n' "$contents" | grep -q " $f\$" || fail "$f is not in the package"
done

# Lintian's own verdict: errors (E:) and warnings (W:) fail, notes (I:, P:) are shown.
if command -v lintian >/dev/null; then
  lintian --allow-root "$deb" >"$out/lintian.log" 2>&1 || true
  cat "$out/lintian.log"
  if grep -q '^[EW]: ' "$out/lintian.log"; then fail "lintian reports errors or warnings"; fi
fi

dpkg-deb -x "$deb" "$out/root"
[ "$("$out/root/usr/bin/vls" --version | head -n 1)" = "vls 1.35" ] || fail "--version"
mkdir "$out/work"
: > "$out/work/GAME.EXE"
line=$(cd "$out/work" && "$out/root/usr/bin/vls" /NH /NF GAME.EXE)
case $line in "GAME     EXE         0 "*) ;; *) fail "listing: $line" ;; esac
# The sample colour file is found by its bare name in share/vls beside the program's folder,
# wherever the package was unpacked.
coloured=$(cd "$out/work" && "$out/root/usr/bin/vls" '/C"colors"' /NH /NF GAME.EXE) ||
  fail "/C\"colors\": $coloured"
echo "package test: ok"
