#!/bin/sh
# The /S walk and the sort against the usual tools, with hyperfine.
#
#   bench/walk.sh [path/to/vls [path/to/earlier/vls]]
#
# 1. A tree of 100,000 files in 1,000 directories: `vls /S /NH /NF` against bfs, `ls -lR` and
#    `find -printf` in one hyperfine run, with the ratios printed against their targets. The
#    same run has vls on one processor (taskset), where it reads no metadata ahead, and, when
#    a second vls is given, that one on one processor too: the one-thread run must not be
#    slower than the earlier program.
# 2. The metadata calls of that walk (strace -c) against the entries it lists: at most one each.
# 3. Peak memory (GNU time): the whole tree, one tenth of it, and one directory of 20,000
#    entries. It follows the largest directory, not the size of the tree.
# 4. One directory of 1,500 files: a listing sorted newest first (/O:-D) against the unsorted
#    one, to show what the sort adds.
# The fixtures are built once under bench/work/ (ignored by git) and reused; the marker that
# says a fixture is complete sits beside it, so that it is no entry of its own.
set -eu

HERE=$(cd "$(dirname "$0")" && pwd)
VLS=${1:-$HERE/../build/vls}
EARLIER=${2:-}
case $VLS in /*) ;; *) VLS=$(pwd)/$VLS ;; esac
[ -x "$VLS" ] || { echo "no vls at $VLS" >&2; exit 2; }
if [ -n "$EARLIER" ]; then
  case $EARLIER in /*) ;; *) EARLIER=$(pwd)/$EARLIER ;; esac
  [ -x "$EARLIER" ] || { echo "no vls at $EARLIER" >&2; exit 2; }
fi
for tool in hyperfine bfs strace taskset /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 2; }
done

WORK=$HERE/work
TREE=$WORK/tree
FLAT=$WORK/sort1500
BIG=$WORK/flat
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

# The flat folder of bench/listing.sh, for the memory figures.
if [ ! -d "$BIG" ] || [ "$(ls "$BIG" | wc -l)" -ne 20000 ]; then
  rm -rf "$BIG" && mkdir -p "$BIG"
  (cd "$BIG" && seq -f "file%05g.dat" 1 20000 | xargs touch)
fi

# The ratio of the first command's mean to each other's, from hyperfine's JSON, with the
# target where there is one ("name=limit" arguments).
ratios() {
  python3 - "$@" <<'PY'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
targets = dict(a.split("=") for a in sys.argv[2:])
first = results[0]
for other in results[1:]:
    ratio = first["mean"] / other["mean"]
    target = targets.get(other["command"])
    verdict = "" if target is None else "  (target at most %s: %s)" % (
        target, "met" if ratio <= float(target) else "NOT MET")
    print("%s against %s: %.2f x  (%.4f s / %.4f s)%s" % (
        first["command"], other["command"], ratio, first["mean"], other["mean"], verdict))
PY
}

echo "== tree walk: 100,000 files in 1,000 directories"
cd "$TREE"
set -- --command-name "vls /S /NH /NF" "$VLS /S /NH /NF" \
  --command-name "bfs -printf" "bfs . -printf '%s %TY-%Tm-%Td %p\n'" \
  --command-name "ls -lR" "ls -lR" \
  --command-name "find -printf" "find . -printf '%s %TY-%Tm-%Td %p\n'" \
  --command-name "vls, one processor" "taskset -c 0 $VLS /S /NH /NF"
if [ -n "$EARLIER" ]; then
  set -- "$@" --command-name "earlier vls, one processor" "taskset -c 0 $EARLIER /S /NH /NF"
fi
hyperfine -N --warmup 2 --runs 15 --export-json "$WORK/walk.json" "$@"
ratios "$WORK/walk.json" "bfs -printf=0.5" "ls -lR=0.35"
if [ -n "$EARLIER" ]; then
  python3 - "$WORK/walk.json" <<'PY'
import json, sys
r = {x["command"]: x["mean"] for x in json.load(open(sys.argv[1]))["results"]}
one, earlier = r["vls, one processor"], r["earlier vls, one processor"]
print("one processor: %.4f s, the earlier vls %.4f s: %.2f x  (target at most 1.00: %s)" % (
    one, earlier, one / earlier, "met" if one <= earlier else "NOT MET"))
PY
fi

echo "== metadata calls of the walk"
"$HERE/metadata_calls.sh" "$VLS" /S /NH /NF

echo "== peak memory"
peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
echo "whole tree (100,000 files, largest directory 102 entries): $(peak "$VLS" /S /NH /NF) KB"
echo "one tenth of it (10,000 files, the same directories):      $(cd top00 && peak "$VLS" /S /NH /NF) KB"
echo "one directory of 20,000 entries:                          $(cd "$BIG" && peak "$VLS" /NH /NF) KB"

echo "== sort: 1,500 entries, /O:-D against unsorted"
cd "$FLAT"
hyperfine -N --warmup 5 --runs 50 --export-json "$WORK/sort.json" \
  --command-name "vls /O:-D /NH /NF" "$VLS /O:-D /NH /NF" \
  --command-name "vls /NH /NF" "$VLS /NH /NF"
ratios "$WORK/sort.json"
