#!/usr/bin/env bash
# Archive listing against the archivers' own listers, with hyperfine in one run:
#   a ZIP of 50,000 members: vls (which reads the archive twice, for the summary and for the
#   member lines) against 7z l, unzip -l, zipinfo and lsar -l;
#   an ARJ of 5,000 members: vls against 7z l, arj l and lsar -l;
#   RARs of 50,000 members in both header forms, and a folder of 2,000 RARs of 20 members
#   each, listed with their members: vls against bsdtar -tvf (one shell loop for the folder)
#   and lsar -l;
#   a folder of 5,000 files with a FILES.BBS of 5,000 lines: vls against vls /NBB.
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
for tool in hyperfine 7z unzip zipinfo arj lsar bsdtar python3; do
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

# RARs of stored members, built with the fixtures' own header writer: FORM PATH COUNT, or
# FORM FOLDER COUNT ARCHIVES for a folder of that many archives, the forms taking turns. No
# name has a digit before ".rar": lsar would take such archives for the volumes of one set.
make_rar() {
  python3 - "$here/../tests/fixtures/archives" "$@" <<'PY'
import os, sys
sys.path.insert(0, sys.argv[1])
import make_rar as m

def archive(form, count):
    parts = []
    for i in range(count):
        name = b"dir%03d/member%05d.txt" % (i % 100, i)
        data = b"x" * (i % 97)
        if form == 4:
            stamp = m.dos_stamp(1990 + i % 30, 1 + i % 12, 1 + i % 28, i % 24, i % 60, 0)
            parts.append(m.file4(name.replace(b"/", b"\\"), data, stamp))
        else:
            parts.append(m.file5(name, data, mtime=700000000 + i * 3600))
    if form == 4:
        return m.MARK4 + m.main4() + b"".join(parts) + m.end4()
    return m.MARK5 + m.main5() + b"".join(parts) + m.end5()

form, path, count = int(sys.argv[2]), sys.argv[3], int(sys.argv[4])
if len(sys.argv) > 5:
    os.mkdir(path)
    for n in range(int(sys.argv[5])):
        letters = "".join(chr(97 + n // 26 ** k % 26) for k in (2, 1, 0))
        with open(os.path.join(path, letters + ".rar"), "wb") as f:
            f.write(archive(4 if n % 2 == 0 else 5, count))
else:
    with open(path, "wb") as f:
        f.write(archive(form, count))
PY
}
[ -f big-four.rar ] || make_rar 4 big-four.rar 50000
[ -f big-five.rar ] || make_rar 5 big-five.rar 50000
if [ ! -d rarfolder ]; then
  rm -rf rarfolder.tmp
  make_rar 4 rarfolder.tmp 20 2000
  mv rarfolder.tmp rarfolder
fi

# 5,000 files and the FILES.BBS of a CD directory describing them, with its header lines.
if [ ! -d bbs5k ]; then
  rm -rf bbs5k.tmp
  python3 - bbs5k.tmp <<'PY'
import os, sys
root = sys.argv[1]
os.mkdir(root)
lines = ["=" * 60, "  Area 7: Utilities, from the shareware CD", "=" * 60, ""]
for i in range(5000):
    name = "F%05d.TXT" % i
    with open(os.path.join(root, name), "wb") as f:
        f.write(b"z" * (i % 50))
    lines.append("%-12s [%02d] %6d  %02d-%02d-%02d  Description of file number %d"
                 % (name, i % 100, i % 50, 1 + i % 12, 1 + i % 28, 90 + i % 10, i))
    if i % 3 == 0:
        lines.append("             | and a second line that continues it")
with open(os.path.join(root, "FILES.BBS"), "w") as f:
    f.write("\r\n".join(lines) + "\r\n")
PY
  mv bbs5k.tmp bbs5k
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
  -n "lsar -l arj" "lsar -l arj5k.arj" \
  -n "vls rar4" "$vls big-four.rar" \
  -n "bsdtar rar4" "bsdtar -tvf big-four.rar" \
  -n "lsar -l rar4" "lsar -l big-four.rar" \
  -n "vls rar5" "$vls big-five.rar" \
  -n "bsdtar rar5" "bsdtar -tvf big-five.rar" \
  -n "lsar -l rar5" "lsar -l big-five.rar" \
  -n "vls rarfolder" "$vls rarfolder" \
  -n "bsdtar rarfolder" "bash -c 'for f in rarfolder/*.rar; do bsdtar -tvf \"\$f\"; done'" \
  -n "vls bbs" "$vls bbs5k" \
  -n "vls /NBB bbs" "$vls bbs5k /NBB" >&2

python3 - "$json" <<'PY'
import json, sys
r = {x["command"]: x["mean"] for x in json.load(open(sys.argv[1]))["results"]}
for kind, others in (("zip", ["7z l zip", "unzip -l", "zipinfo", "lsar -l zip"]),
                     ("arj", ["7z l arj", "arj l", "lsar -l arj"]),
                     ("rar4", ["bsdtar rar4", "lsar -l rar4"]),
                     ("rar5", ["bsdtar rar5", "lsar -l rar5"]),
                     ("rarfolder", ["bsdtar rarfolder"]),
                     ("bbs", ["vls /NBB bbs"])):
    v = r["vls " + kind]
    print(f"vls {kind}: {v * 1000:.1f} ms")
    for o in others:
        print(f"  {o}: {r[o] * 1000:.1f} ms, vls / {o} = {v / r[o]:.2f}")
PY

peak() { /usr/bin/time -v "$vls" "$1" 2>&1 > /dev/null | awk -F: '/Maximum resident/ { print $2 + 0 }'; }
echo "vls peak memory: 2,000 members $(peak ZIP2K.ZIP) kB; 50,000 members $(peak ZIP50K.ZIP) kB"
