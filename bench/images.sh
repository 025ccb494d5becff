#!/usr/bin/env bash
# A FAT16 disk image of 10,000 files in 100 directories: vls /S /NH /NF on the image drive
# against mdir -/ -a (mtools) and fls -r (sleuthkit) on the same image, in one hyperfine run,
# with the ratios of the means.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
vls=${1:-$here/../build/vls}
work=$here/work/images
image=$work/fat16.img
export TZ=UTC MTOOLS_SKIP_CHECK=1
if [ ! -f "$image" ]; then
  rm -rf "$work" && mkdir -p "$work/tree"
  for d in $(seq -f "DIR%03g" 1 100); do
    mkdir "$work/tree/$d"
    (cd "$work/tree/$d" && seq -f "FILE%04g.DAT" 1 100 | while read -r f; do echo "$d $f" > "$f"; done)
  done
  # 2 KB clusters: 32,000 of them, well inside FAT16.
  mkfs.fat -F 16 -s 4 -S 512 --invariant -i 0BE4C400 -n BENCH -C "$image" 65536 >/dev/null
  mcopy -s -m -i "$image" "$work/tree"/* ::/
  rm -rf "$work/tree"
fi
cd "$work"
export VLS_DRIVE_A=$image
json=$(mktemp)
hyperfine -N --warmup 3 --min-runs 20 --export-json "$json" \
  -n vls "$vls A: /S /NH /NF" \
  -n "mdir -/ -a" "mdir -/ -a -i $image ::" \
  -n "fls -r" "fls -r $image" >&2
python3 - "$json" <<'PY'
import json, sys
r = {x["command"]: x["mean"] for x in json.load(open(sys.argv[1]))["results"]}
v, m, f = r["vls"], r["mdir -/ -a"], r["fls -r"]
print(f"vls {v*1000:.1f} ms; mdir -/ -a {m*1000:.1f} ms; fls -r {f*1000:.1f} ms")
print(f"vls / mdir -/ -a = {v / m:.2f}; vls / fls -r = {v / f:.2f}")
print(f"vls / the faster = {v / min(m, f):.2f} (target at most 0.50)")
PY
