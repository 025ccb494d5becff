#!/bin/sh
# Builds the benchmark fixtures under bench/work/ (ignored by git) once and reuses them; the
# marker that says a fixture is complete sits beside it, so that it is no entry of its own.
# Sourced by the benchmark scripts, with WORK set to bench/work.
#
#   make_tree NAME TOPS SUBS FILES   TOPS x SUBS folders of FILES files each
#   make_chains NAME CHAINS DEPTH FILES
#                                    CHAINS chains of DEPTH nested folders, FILES files in each
#   make_flat NAME FILES             one folder of FILES empty files
#   make_wide_parent NAME ENTRIES    a folder of ENTRIES entries, one of them the empty folder
#                                    "here", and beside it "small/here" under a small parent
#   make_small NAME                  a folder of a few files and a ZIP of three members
#   make_zip NAME MEMBERS            a ZIP of small stored members
#   make_arj NAME MEMBERS            an ARJ of small members (needs arj)
#   make_fat32 NAME MEGABYTES        an empty FAT32 image with 4 KB clusters, sparse on disk

# Files of varied sizes and modification times, so that the listing has real numbers to write.
make_tree() {
  [ -f "$WORK/$1.done" ] && return 0
  rm -rf "${WORK:?}/$1"
  python3 - "$WORK/$1" "$2" "$3" "$4" <<'PY'
import os, sys
root, tops, subs, files = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
for top in range(tops):
    for sub in range(subs):
        d = os.path.join(root, "top%02d" % top, "dir%03d" % sub)
        os.makedirs(d)
        for f in range(files):
            p = os.path.join(d, "file%03d.dat" % f)
            fd = os.open(p, os.O_WRONLY | os.O_CREAT, 0o644)
            os.write(fd, b"x" * ((top * 7919 + sub * 104729 + f * 31) % 4096))
            os.close(fd)
            t = 700000000 + (top * 100 + sub) * 86400 + f * 60
            os.utime(p, (t, t))
open(root + ".done", "w").close()
PY
}

make_chains() {
  [ -f "$WORK/$1.done" ] && return 0
  rm -rf "${WORK:?}/$1"
  python3 - "$WORK/$1" "$2" "$3" "$4" <<'PY'
import os, sys
root, chains, depth, files = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
for c in range(chains):
    d = os.path.join(root, "chain%03d" % c)
    for level in range(depth):
        d = os.path.join(d, "level%02d" % level) if level else d
        os.makedirs(d, exist_ok=True)
        for f in range(files):
            p = os.path.join(d, "f%02d.txt" % f)
            fd = os.open(p, os.O_WRONLY | os.O_CREAT, 0o644)
            os.write(fd, b"y" * ((c * 131 + level * 17 + f) % 2000))
            os.close(fd)
            t = 800000000 + c * 86400 + level * 3600 + f * 60
            os.utime(p, (t, t))
open(root + ".done", "w").close()
PY
}

make_flat() {
  [ -f "$WORK/$1.done" ] && return 0
  rm -rf "${WORK:?}/$1" && mkdir -p "$WORK/$1"
  (cd "$WORK/$1" && seq -f "file%06g.dat" 1 "$2" | xargs touch)
  : > "$WORK/$1.done"
}

make_wide_parent() {
  [ -f "$WORK/$1.done" ] && return 0
  rm -rf "${WORK:?}/$1" && mkdir -p "$WORK/$1/wide/here" "$WORK/$1/small/here"
  (cd "$WORK/$1/wide" && seq -f "entry%06g.txt" 1 "$(($2 - 1))" | xargs touch)
  touch "$WORK/$1/small/a.txt" "$WORK/$1/small/b.txt"
  : > "$WORK/$1.done"
}

make_small() {
  [ -f "$WORK/$1.done" ] && return 0
  rm -rf "${WORK:?}/$1" && mkdir -p "$WORK/$1"
  python3 - "$WORK/$1" <<'PY'
import os, sys, zipfile
root = sys.argv[1]
for i, name in enumerate(["readme.txt", "notes.doc", "data.bin", "tool.exe", "pic.gif"]):
    with open(os.path.join(root, name), "wb") as f:
        f.write(b"z" * (100 + i * 37))
with zipfile.ZipFile(os.path.join(root, "three.zip"), "w", zipfile.ZIP_STORED) as z:
    for i in range(3):
        z.writestr(zipfile.ZipInfo("member%d.txt" % i, (1995, 5, 5, 12, 0, 0)), b"m" * (i * 50))
PY
  : > "$WORK/$1.done"
}

make_zip() {
  [ -f "$WORK/$1.done" ] && return 0
  python3 - "$WORK/$1" "$2" <<'PY'
import sys, zipfile
path, count = sys.argv[1], int(sys.argv[2])
with zipfile.ZipFile(path, "w", zipfile.ZIP_STORED) as z:
    for i in range(count):
        info = zipfile.ZipInfo("dir%03d/member%06d.txt" % (i % 100, i),
                               (1990 + i % 30, 1 + i % 12, 1 + i % 28, i % 24, i % 60, 0))
        z.writestr(info, b"x" * (i % 97))
PY
  : > "$WORK/$1.done"
}

make_arj() {
  [ -f "$WORK/$1.done" ] && return 0
  rm -rf "$WORK/arjsrc" && mkdir -p "$WORK/arjsrc"
  python3 - "$WORK/arjsrc" "$2" <<'PY'
import os, sys
for i in range(int(sys.argv[2])):
    p = os.path.join(sys.argv[1], "f%05d.txt" % i)
    with open(p, "wb") as f:
        f.write(b"y" * (i % 89))
    t = 700000000 + i * 3600
    os.utime(p, (t, t))
PY
  rm -f "$WORK/$1"
  (cd "$WORK/arjsrc" && arj a -e "$WORK/$1" '*.txt' > /dev/null)
  rm -rf "$WORK/arjsrc"
  : > "$WORK/$1.done"
}

make_fat32() {
  [ -f "$WORK/$1.done" ] && return 0
  rm -f "$WORK/$1"
  truncate -s "$2M" "$WORK/$1"
  mkfs.fat -F 32 -S 512 -s 8 --invariant -i 32320000 -n EMPTY "$WORK/$1" > /dev/null
  : > "$WORK/$1.done"
}

# The floor of a walk on this machine, built from bench/floor.cpp.
build_floor() {
  if [ ! -x "$WORK/floor" ] || [ "$BENCH_DIR/floor.cpp" -nt "$WORK/floor" ]; then
    c++ -O2 -std=c++20 -pthread -o "$WORK/floor" "$BENCH_DIR/floor.cpp"
  fi
}
