#!/bin/sh
# The /S walk and the sort against the usual tools, with hyperfine.
#
#   bench/walk.sh [path/to/vls]
#
# 1. A tree of 100,000 files in 1,000 directories: `vls /S /NH /NF` against `ls -lR` and
#    `find -printf` in one hyperfine run, with the ratios printed.
# 2. One directory of 1,500 files: a listing sorted newest first (/O:-D) against the unsorted
#    one, to show what the sort adds.
# The fixtures are built once under bench/work/ (ignored by git) and reused; the marker that
# says a fixture is complete sits beside it, so that it is no entry of its own.
set -eu

HERE=$(cd "$(dirname "$0")" && pwd)
VLS=${1:-/work/main/build/vls}
case $VLS in /*) ;; *) VLS=$(pwd)/$VLS ;; esac
[ -x "$VLS" ] || { echo "no vls at $VLS" >&2; exit 2; }
command -v hyperfine >/dev/null || { echo "hyperfine is missing" >&2; exit 2; }

WORK=$HERE/work
TREE=$WORK/tree
FLAT=$WORK/sort1500
mkdir -p "$WORK"

# 10 top directories of 100 subdirectories each, 100 files in every subdirectory; sizes and
# modification times vary so that the listing has real numbers to write.
if [ ! -f "$WORK/tree.done" ]; then
  rm -rf "$TREE"
  python3 - "$TREE" <<'PY'
import os, sys
root = sys.argv[1]
for top in range(10):
    for sub in range(100):
        d = os.path.join(root, "top%02d" % top, "dir%03d" % sub)
        os.makedirs(d)
        for f in range(100):
            p = os.path.join(d, "file%03d.dat" % f)
            with open(p, "wb") as out:
                out.write(b"x" * ((top * 7919 + sub * 104729 + f * 31) % 4096))
            t = 700000000 + (top * 100 + sub) * 86400 + f * 60
            os.utime(p, (t, t))
open(root + ".done", "w").close()
PY
fi

if [ ! -f "$WORK/sort1500.done" ]; then
  rm -rf "$FLAT"
  python3 - "$FLAT" <<'PY'
import os, random, sys
root = sys.argv[1]
os.makedirs(root)
rng = random.Random(1500)
# 1,498 files, so that with "." and ".." the directory holds exactly 1,500 entries.
for f in range(1498):
    p = os.path.join(root, "f%04d.txt" % f)
    with open(p, "wb") as out:
        out.write(b"y" * rng.randrange(0, 20000))
    t = 600000000 + rng.randrange(0, 900000000)
    os.utime(p, (t, t))
open(root + ".done", "w").close()
PY
fi

# The ratio of the first command's mean to each other's, from hyperfine's JSON.
ratios() {
  python3 - "$1" <<'PY'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
first = results[0]
for other in results[1:]:
    print("%s against %s: %.2f x  (%.4f s / %.4f s)" % (
        first["command"], other["command"], first["mean"] / other["mean"],
        first["mean"], other["mean"]))
PY
}

echo "== tree walk: 100,000 files in 1,000 directories"
cd "$TREE"
hyperfine --warmup 2 --runs 10 --export-json "$WORK/walk.json" \
  --command-name "vls /S /NH /NF" "'$VLS' /S /NH /NF" \
  --command-name "ls -lR" "ls -lR" \
  --command-name "find -printf" "find . -printf '%s %TY-%Tm-%Td %p\n'"
ratios "$WORK/walk.json"

echo "== sort: 1,500 entries, /O:-D against unsorted"
cd "$FLAT"
hyperfine -N --warmup 5 --runs 50 --export-json "$WORK/sort.json" \
  --command-name "vls /O:-D /NH /NF" "'$VLS' /O:-D /NH /NF" \
  --command-name "vls /NH /NF" "'$VLS' /NH /NF"
ratios "$WORK/sort.json"
