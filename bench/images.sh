#!/usr/bin/env bash
# Disk images as drives, against the tools a Linux user would otherwise reach for, each in one
# hyperfine run with the ratios of the means:
#   a FAT16 disk image of 10,000 files in 100 directories: vls /S /NH /NF on the image drive
#   against mdir -/ -a (mtools) and fls -r (sleuthkit);
#   a CD image of 10,000 files in 500 directories, 2,000 of them ZIPs: vls /S /NH /NF /NEC
#   against isoinfo -l -i (genisoimage) and 7z l, and the full listing with every ZIP's
#   members beside them.
# Then vls's peak memory (/usr/bin/time) on that CD image and on one of 4 GB that holds the
# same tree and a few large files, which must be the same.
#
#   bench/images.sh [path/to/vls]
#
# The images are built once under bench/work/images/ (ignored by git) and reused.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
vls=${1:-$here/../build/vls}
case $vls in /*) ;; *) vls=$(pwd)/$vls ;; esac
[ -x "$vls" ] || { echo "no vls at $vls" >&2; exit 2; }
for tool in hyperfine mkfs.fat mcopy mdir fls genisoimage isoinfo 7z zip python3; do
  command -v "$tool" > /dev/null || { echo "$tool is missing" >&2; exit 2; }
done
[ -x /usr/bin/time ] || { echo "/usr/bin/time is missing" >&2; exit 2; }
work=$here/work/images
mkdir -p "$work"
export TZ=UTC MTOOLS_SKIP_CHECK=1

# ratios JSON NAME...: the means of the commands of one hyperfine run and vls's ratio to each.
ratios() {
  python3 - "$@" <<'PY'
import json, sys
r = {x["command"]: x["mean"] for x in json.load(open(sys.argv[1]))["results"]}
names = sys.argv[2:]
print("; ".join(f"{n} {r[n]*1000:.1f} ms" for n in names))
for n in names[1:]:
    print(f"{names[0]} / {n} = {r[names[0]] / r[n]:.2f}")
PY
}

# The FAT16 image.
fat=$work/fat16.img
if [ ! -f "$fat" ]; then
  rm -rf "$work/tree" && mkdir -p "$work/tree"
  for d in $(seq -f "DIR%03g" 1 100); do
    mkdir "$work/tree/$d"
    (cd "$work/tree/$d" && seq -f "FILE%04g.DAT" 1 100 | while read -r f; do echo "$d $f" > "$f"; done)
  done
  # 2 KB clusters: 32,000 of them, well inside FAT16.
  mkfs.fat -F 16 -s 4 -S 512 --invariant -i 0BE4C400 -n BENCH -C "$fat" 65536 >/dev/null
  mcopy -s -m -i "$fat" "$work/tree"/* ::/
  rm -rf "$work/tree"
fi
cd "$work"
json=$(mktemp)
echo "== FAT16 image, 10,000 files in 100 directories" >&2
VLS_DRIVE_A=$fat hyperfine -N --warmup 3 --min-runs 20 --export-json "$json" \
  -n vls "$vls A: /S /NH /NF" \
  -n "mdir -/ -a" "mdir -/ -a -i $fat ::" \
  -n "fls -r" "fls -r $fat" >&2
echo "== FAT16 image, 10,000 files in 100 directories"
ratios "$json" vls "mdir -/ -a" "fls -r"

# The CD image: 500 directories of 20 files each, 4 of them ZIPs of 10 members, and a
# DESCRIPT.ION in every tenth directory.
cd=$work/shareware.iso
if [ ! -f "$cd" ]; then
  rm -rf "$work/cdtree" && mkdir -p "$work/cdtree"
  python3 - "$work/cdtree" <<'PY'
import io, os, sys, zipfile
root = sys.argv[1]
for d in range(500):
    folder = os.path.join(root, "DIR%03d" % d)
    os.makedirs(folder)
    for f in range(20):
        if f < 4:
            buffer = io.BytesIO()
            with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as z:
                for m in range(10):
                    z.writestr("PROG%02d/FILE%02d.TXT" % (f, m), ("line %d\n" % m) * (m + d % 7))
            open(os.path.join(folder, "GAME%04d.ZIP" % (d * 4 + f)), "wb").write(buffer.getvalue())
        else:
            with open(os.path.join(folder, "TEXT%04d.TXT" % (d * 16 + f)), "w") as t:
                t.write("file %d of directory %d\n" % (f, d))
    if d % 10 == 0:
        with open(os.path.join(folder, "DESCRIPT.ION"), "w") as t:
            t.write("".join("game%04d.zip A game\r\n" % (d * 4 + f) for f in range(4)))
PY
  genisoimage -quiet -no-pad -V SHAREWARE_BENCH -o "$cd" "$work/cdtree"
  rm -rf "$work/cdtree"
fi
echo "== CD image, 10,000 files in 500 directories, 2,000 ZIPs" >&2
VLS_DRIVE_E=$cd hyperfine -N --warmup 3 --min-runs 20 --export-json "$json" \
  -n vls "$vls E: /S /NH /NF /NEC" \
  -n "isoinfo -l -i" "isoinfo -l -i $cd" \
  -n "7z l" "7z l $cd" \
  -n "vls with members" "$vls E: /S /NH /NF" >&2
echo "== CD image, 10,000 files in 500 directories, 2,000 ZIPs"
ratios "$json" vls "isoinfo -l -i" "7z l"
ratios "$json" "vls with members" "isoinfo -l -i" "7z l"
echo "(target: vls / isoinfo -l -i at most 0.50)"

# The same tree with 4 GB of large files beside it: vls's peak memory must not grow.
big=$work/shareware4g.iso
if [ ! -f "$big" ]; then
  rm -rf "$work/bigtree" && mkdir -p "$work/bigtree"
  7z x -y -o"$work/bigtree" "$cd" >/dev/null
  for i in 1 2 3 4; do truncate -s 1G "$work/bigtree/LARGE$i.DAT"; done
  genisoimage -quiet -no-pad -iso-level 3 -V SHAREWARE_BIG -o "$big" "$work/bigtree"
  rm -rf "$work/bigtree"
fi
peak() {
  VLS_DRIVE_E=$1 /usr/bin/time -f %M "$vls" E: /S /NH /NF > /dev/null 2> "$json.time"
  tail -1 "$json.time"
}
echo "vls E: /S /NH /NF peak memory: $(du -h "$cd" | cut -f1) image $(peak "$cd") KB;" \
  "$(du -h "$big" | cut -f1) image $(peak "$big") KB"
rm -f "$json" "$json.time"
