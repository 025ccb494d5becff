#!/usr/bin/env bash
# Archive listing against the archivers' own listers, with hyperfine in one run:
#   a ZIP of 50,000 members: vls (which reads the archive twice, for the summary and for the
#   member lines) against 7z l, unzip -l, zipinfo and lsar -l;
#   an ARJ of 5,000 members: vls against 7z l, arj l and lsar -l.
# Then vls's peak memory (/usr/bin/time -v) for 2,000 and 50,000 members, which must not grow
# with the count.
#
#   bench/archives.sh [path/to/vls]
#
# The archives are built once under bench/work/archives/ (ignored by git) and reused.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
vls=${1:-$here/../build/vls}
case $vls in /*) ;; *) vls=$(pwd)/$vls ;; esac
[ -x "$vls" ] || { echo "no vls at $vls" >&2; exit 2; }
for tool in hyperfine 7z unzip zipinfo arj lsar python3; do
  command -v "$tool" > /dev/null || { echo "$tool is missing" >&2; exit 2; }
done
[ -x /usr/bin/time ] || { echo "/usr/bin/time is missing" >&2; exit 2; }

work=$here/work/archives
mkdir -p "$work"
cd "$work"

# ZIP archives of small stored members with varied names, sizes and dates.
make_zip() {
  python3 - "$1" "$2" <<'PY'
import sys, zipfile
path, count = sys.argv[1], int(sys.argv[2])
with zipfile.ZipFile(path, "w", zipfile.ZIP_STORED) as z:
    for i in range(count):
        info = zipfile.ZipInfo("dir%03d/member%05d.txt" % (i % 100, i),
                               (1990 + i % 30, 1 + i % 12, 1 + i % 28, i % 24, i % 60, 0))
        z.writestr(info, b"x" * (i % 97))
PY
}
[ -f zip2k.zip ] || make_zip zip2k.zip 2000
[ -f zip50k.zip ] || make_zip zip50k.zip 50000

if [ ! -f arj5k.arj ]; then
  rm -rf arjsrc && mkdir arjsrc
  python3 - arjsrc <<'PY'
import os, sys
for i in range(5000):
    p = os.path.join(sys.argv[1], "f%05d.txt" % i)
    with open(p, "wb") as f:
        f.write(b"y" * (i % 89))
    t = 700000000 + i * 3600
    os.utime(p, (t, t))
PY
  (cd arjsrc && arj a -e ../arj5k.arj '*.txt' > /dev/null)
  rm -rf arjsrc
fi

json=$(mktemp)
trap 'rm -f "$json"' EXIT
hyperfine -N --warmup 1 --min-runs 5 --max-runs 30 --export-json "$json" \
  -n "vls zip" "$vls ZIP50K.ZIP" \
  -n "7z l zip" "7z l zip50k.zip" \
  -n "unzip -l" "unzip -l zip50k.zip" \
  -n "zipinfo" "zipinfo zip50k.zip" \
  -n "lsar -l zip" "lsar -l zip50k.zip" \
  -n "vls arj" "$vls ARJ5K.ARJ" \
  -n "7z l arj" "7z l arj5k.arj" \
  -n "arj l" "arj l arj5k.arj" \
  -n "lsar -l arj" "lsar -l arj5k.arj" >&2

python3 - "$json" <<'PY'
import json, sys
r = {x["command"]: x["mean"] for x in json.load(open(sys.argv[1]))["results"]}
for kind, others in (("zip", ["7z l zip", "unzip -l", "zipinfo", "lsar -l zip"]),
                     ("arj", ["7z l arj", "arj l", "lsar -l arj"])):
    v = r["vls " + kind]
    print(f"vls {kind}: {v * 1000:.1f} ms")
    for o in others:
        print(f"  {o}: {r[o] * 1000:.1f} ms, vls / {o} = {v / r[o]:.2f}")
PY

peak() { /usr/bin/time -v "$vls" "$1" 2>&1 > /dev/null | awk -F: '/Maximum resident/ { print $2 + 0 }'; }
echo "vls peak memory: 2,000 members $(peak ZIP2K.ZIP) kB; 50,000 members $(peak ZIP50K.ZIP) kB"
