#!/usr/bin/env bash
# vls against the limit of the machine it runs on: every shape of listing beside the floor
# (bench/floor.cpp, built here: getdents64 and one statx per entry, on all processors and on
# one) and beside the tools a user would otherwise run, in a few rounds of hyperfine runs per
# shape (see measure), with each ratio printed against its target (met / NOT MET). With a
# second vls, that one runs in the same hyperfine runs, so that old and new figures come from
# the same moments.
#
#   bench/limits.sh [path/to/vls [path/to/earlier/vls]]
#
# SHAPES picks the sections (default all of them): tree tree1m deep flat one cold memory
# archives startup images. RUNS sets the runs of each command for the warm sections (default
# 15), ROUNDS how many rounds they are split into (default 5).
# Cold runs drop the page cache before every run, which needs root; without it that section
# says so and is skipped. The fixtures are built once under bench/work/ (bench/fixtures.sh).
set -euo pipefail

BENCH_DIR=$(cd "$(dirname "$0")" && pwd)
WORK=$BENCH_DIR/work
VLS=${1:-$BENCH_DIR/../build/vls}
EARLIER=${2:-}
case $VLS in /*) ;; *) VLS=$(pwd)/$VLS ;; esac
[ -x "$VLS" ] || { echo "no vls at $VLS" >&2; exit 2; }
if [ -n "$EARLIER" ]; then
  case $EARLIER in /*) ;; *) EARLIER=$(pwd)/$EARLIER ;; esac
  [ -x "$EARLIER" ] || { echo "no vls at $EARLIER" >&2; exit 2; }
fi
for tool in hyperfine bfs python3 taskset c++ /usr/bin/time; do
  command -v "$tool" > /dev/null || { echo "$tool is missing" >&2; exit 2; }
done
SHAPES=${SHAPES:-tree tree1m deep flat one cold memory archives startup images}
RUNS=${RUNS:-15}
ROUNDS=${ROUNDS:-5}
CPUS=$(nproc)
mkdir -p "$WORK"
. "$BENCH_DIR/fixtures.sh"
build_floor
FLOOR=$WORK/floor
JSON=$WORK/limits.json
BFS="bfs . -printf '%s %TY-%Tm-%Td %p\n'"

wants() { case " $SHAPES " in *" $1 "*) return 0 ;; esac; return 1; }

# hyperfine over the commands given as NAME COMMAND pairs, the first one being vls (and the
# second the earlier vls, when there is one); then the verdicts: "NAME<=LIMIT" arguments after
# "--" compare vls with the command NAME. The runs are split into ROUNDS hyperfine runs one
# after another, each running every command in turn, and each ratio is the median of the
# rounds' ratios: a host whose speed drifts over seconds then moves both sides of a ratio
# alike, where one long run of each command in turn would set the drift against one of them.
# Times shown are the medians of the rounds' means; $JSON holds them afterwards.
measure() {
  local runs=$1
  shift
  local args=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    args+=(--command-name "$1" "$2")
    shift 2
  done
  [ $# -gt 0 ] && shift
  # Two runs a round at least: a slow command with few runs has fewer rounds.
  local rounds=$ROUNDS per round
  [ $((runs / 2)) -lt "$rounds" ] && rounds=$((runs / 2))
  [ "$rounds" -lt 1 ] && rounds=1
  per=$(( (runs + rounds - 1) / rounds ))
  # Every round warms each command up first, or the first command would run cold in each.
  # hyperfine's warnings of outliers, one per round, are left out; its errors are not.
  for round in $(seq "$rounds"); do
    if ! hyperfine -N --warmup "$([ "$round" = 1 ] && echo 2 || echo 1)" --runs "$per" \
      --export-json "$JSON.$round" "${args[@]}" > /dev/null 2> "$JSON.err"; then
      cat "$JSON.err" >&2
      exit 1
    fi
  done
  python3 - "$JSON" "$rounds" "$@" <<'PY'
import json, statistics, sys
out, rounds = sys.argv[1], int(sys.argv[2])
each = [json.load(open("%s.%d" % (out, k + 1)))["results"] for k in range(rounds)]
names = [r["command"] for r in each[0]]
means = {n: [{r["command"]: r["mean"] for r in results}[n] for results in each] for n in names}
median = {n: statistics.median(m) for n, m in means.items()}
json.dump({"results": [{"command": n, "mean": median[n]} for n in names]}, open(out, "w"))
first = names[0]
print("  " + ", ".join("%s %.1f ms" % (n, median[n] * 1000) for n in names))
def ratio(a, b):
    return statistics.median(x / y for x, y in zip(means[a], means[b]))
for check in sys.argv[3:]:
    name, limit = check.split("<=")
    if name not in means:
        continue
    r = ratio(first, name)
    line = "  %s / %s = %.2f x (target at most %s: %s)" % (
        first, name, r, limit, "met" if r <= float(limit) else "NOT MET")
    if "earlier vls" in means:
        line += "; earlier vls %.2f x" % ratio("earlier vls", name)
    print(line)
PY
}

walk_shape() {
  title=$1 dir=$2 args=$3
  echo "== $title: vls $args"
  cd "$dir"
  if [ -n "$EARLIER" ]; then
    measure "$RUNS" "vls" "$VLS $args" "earlier vls" "$EARLIER $args" \
      "floor -j$CPUS" "$FLOOR -j$CPUS ." "floor -j1" "$FLOOR -j1 ." "bfs" "$BFS" \
      -- "floor -j$CPUS<=1.5" "bfs<=0.5"
  else
    measure "$RUNS" "vls" "$VLS $args" "floor -j$CPUS" "$FLOOR -j$CPUS ." \
      "floor -j1" "$FLOOR -j1 ." "bfs" "$BFS" -- "floor -j$CPUS<=1.5" "bfs<=0.5"
  fi
}

if wants tree; then
  make_tree tree 10 100 100
  walk_shape "100,000 files in 1,000 folders" "$WORK/tree" "/S /NH /NF"
fi
if wants tree1m; then
  make_tree tree1m 100 100 100
  walk_shape "1,000,000 files in 10,000 folders" "$WORK/tree1m" "/S /NH /NF"
fi
if wants deep; then
  make_chains deep 100 30 30
  walk_shape "100 chains of 30 folders, 30 files each" "$WORK/deep" "/S /NH /NF"
fi
if wants flat; then
  make_flat flat20k 20000
  make_flat flat200k 200000
  walk_shape "one folder of 20,000 files" "$WORK/flat20k" "/NH /NF"
  walk_shape "one folder of 200,000 files" "$WORK/flat200k" "/NH /NF"
fi

if wants one; then
  make_tree tree 10 100 100
  make_flat flat200k 200000
  for shape in "tree:/S /NH /NF" "flat200k:/NH /NF"; do
    dir=${shape%%:*} args=${shape#*:}
    echo "== one processor, $dir: vls $args"
    cd "$WORK/$dir"
    if [ -n "$EARLIER" ]; then
      measure "$RUNS" "vls" "taskset -c 0 $VLS $args" "earlier vls" "taskset -c 0 $EARLIER $args" \
        "floor -j1" "taskset -c 0 $FLOOR -j1 ." "bfs" "taskset -c 0 $BFS" -- "floor -j1<=1.3" "bfs<=0.8"
    else
      measure "$RUNS" "vls" "taskset -c 0 $VLS $args" "floor -j1" "taskset -c 0 $FLOOR -j1 ." \
        "bfs" "taskset -c 0 $BFS" -- "floor -j1<=1.3" "bfs<=0.8"
    fi
  done
fi

if wants cold; then
  make_tree tree 10 100 100
  echo "== cold cache, 100,000 files in 1,000 folders: vls /S /NH /NF"
  if sync && echo 3 > /proc/sys/vm/drop_caches 2> /dev/null; then
    cd "$WORK/tree"
    drop="sh -c 'sync; echo 3 > /proc/sys/vm/drop_caches'"
    cold=(--command-name vls "$VLS /S /NH /NF")
    [ -n "$EARLIER" ] && cold+=(--command-name "earlier vls" "$EARLIER /S /NH /NF")
    hyperfine -N --runs 8 --prepare "$drop" --export-json "$JSON" "${cold[@]}" \
      --command-name "floor -j8" "$FLOOR -j8 ." > /dev/null
    python3 - "$JSON" <<'PY'
import json, sys
r = {x["command"]: x["mean"] for x in json.load(open(sys.argv[1]))["results"]}
print("  " + ", ".join("%s %.1f ms" % (k, v * 1000) for k, v in r.items()))
v, f = r["vls"], r["floor -j8"]
print("  vls / floor -j8 = %.2f x (target at most 1.2: %s)" % (v / f, "met" if v / f <= 1.2 else "NOT MET"))
if "earlier vls" in r:
    e = r["earlier vls"]
    print("  vls / earlier vls = %.2f x (target at most 1.0, no worse: %s)" % (
        v / e, "met" if v <= e * 1.05 else "NOT MET"))
PY
  else
    echo "  skipped: the page cache cannot be dropped here (needs root)"
  fi
fi

peak() { /usr/bin/time -f %M "$@" 2>&1 > /dev/null | tail -1; }

if wants memory; then
  make_flat flat200k 200000
  make_small small
  echo "== peak memory (KB)"
  cd "$WORK/small"
  base=$(peak "$VLS" /NH /NF)
  cd "$WORK/flat200k"
  unsorted=$(peak "$VLS" /NH /NF)
  sorted=$(peak "$VLS" /NH /NF /O:-D)
  # A sort by name keeps each name beside the date's four bytes: the heaviest order.
  byname=$(peak "$VLS" /NH /NF /O:GNE)
  line="  base (a small folder) $base; 200,000 files: unsorted $unsorted, sorted (/O:-D) $sorted, (/O:GNE) $byname"
  [ -n "$EARLIER" ] && line="$line; earlier vls: unsorted $(peak "$EARLIER" /NH /NF), sorted $(peak "$EARLIER" /NH /NF /O:-D)"
  echo "$line; bfs $(peak bfs . -printf '%s %p\n')"
  python3 - "$base" "$unsorted" "$sorted" "$byname" <<'PY'
import sys
base, unsorted, sorted_, byname = (int(x) for x in sys.argv[1:])
print("  unsorted peak %.1f MB (target under 16 MB: %s)" % (unsorted / 1024, "met" if unsorted < 16 * 1024 else "NOT MET"))
for order, peak in (("/O:-D", sorted_), ("/O:GNE", byname)):
    per = (peak - base) * 1024 / 200000
    print("  sorted %s: %.1f bytes per entry beyond the base (target at most 64: %s)" % (order, per, "met" if per <= 64 else "NOT MET"))
PY
fi

if wants archives; then
  make_zip zip50k.zip 50000
  make_zip zip500k.zip 500000
  make_arj arj5k.arj 5000
  cd "$WORK"
  for zip in 50k 500k; do
    echo "== a ZIP of ${zip} members"
    set -- "vls" "$VLS ZIP$zip.ZIP"
    [ -n "$EARLIER" ] && set -- "$@" "earlier vls" "$EARLIER ZIP$zip.ZIP"
    runs=$RUNS
    [ "$zip" = 500k ] && runs=5
    measure "$runs" "$@" "7z l" "7z l zip$zip.zip" "unzip -l" "unzip -l zip$zip.zip" \
      -- "7z l<=0.35" "unzip -l<=0.3"
  done
  echo "== an ARJ of 5,000 members"
  set -- "vls" "$VLS ARJ5K.ARJ"
  [ -n "$EARLIER" ] && set -- "$@" "earlier vls" "$EARLIER ARJ5K.ARJ"
  measure "$RUNS" "$@" "7z l" "7z l arj5k.arj" -- "7z l<=0.35"
  small=$(peak "$VLS" ZIP50K.ZIP)
  large=$(peak "$VLS" ZIP500K.ZIP)
  echo "  peak memory: 50,000 members $small KB, 500,000 members $large KB" \
    "(target: no growth with the count: $( [ "$large" -le $((small + 1024)) ] && echo met || echo NOT MET))"
fi

if wants startup; then
  make_wide_parent parent100k 100000
  make_small small
  echo "== start-up: an empty folder under a parent of 100,000 entries, and under a small one"
  cd "$WORK/parent100k/wide/here"
  set -- "vls" "$VLS"
  [ -n "$EARLIER" ] && set -- "$@" "earlier vls" "$EARLIER"
  measure 30 "$@" "ls -l" "ls -l"
  wide=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["results"][0]["mean"])' "$JSON")
  cd "$WORK/parent100k/small/here"
  measure 30 "$@" "ls -l" "ls -l"
  narrow=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["results"][0]["mean"])' "$JSON")
  python3 -c 'import sys; w, n = float(sys.argv[1]), float(sys.argv[2]); r = w / n
print("  under the wide parent / under the small one = %.2f x (target at most 4: %s)" % (r, "met" if r <= 4 else "NOT MET"))' "$wide" "$narrow"
  echo "== start-up: a small folder, a small archive"
  cd "$WORK/small"
  set -- "vls" "$VLS"
  [ -n "$EARLIER" ] && set -- "$@" "earlier vls" "$EARLIER"
  measure 40 "$@" "ls -l" "ls -l" -- "ls -l<=1.5"
  set -- "vls" "$VLS THREE.ZIP"
  [ -n "$EARLIER" ] && set -- "$@" "earlier vls" "$EARLIER THREE.ZIP"
  measure 40 "$@" "ls -l" "ls -l" "unzip -l" "unzip -l three.zip" -- "ls -l<=1.5"
fi

if wants images; then
  command -v mdir > /dev/null && command -v mkfs.fat > /dev/null || {
    echo "mdir or mkfs.fat is missing" >&2
    exit 2
  }
  make_fat32 fat32-4g.img 4096
  make_fat32 fat32-32g.img 32768
  export MTOOLS_SKIP_CHECK=1
  cd "$WORK"
  echo "== an empty FAT32 image of 4 GB (4 KB clusters)"
  export VLS_DRIVE_A="$WORK/fat32-4g.img"
  set -- "vls" "$VLS A:"
  [ -n "$EARLIER" ] && set -- "$@" "earlier vls" "$EARLIER A:"
  measure "$RUNS" "$@" "mdir" "mdir -i $WORK/fat32-4g.img ::" -- "mdir<=2"
  four=$(peak "$VLS" A:)
  export VLS_DRIVE_A="$WORK/fat32-32g.img"
  thirtytwo=$(peak "$VLS" A:)
  line="  peak memory: 4 GB $four KB, 32 GB $thirtytwo KB"
  [ -n "$EARLIER" ] && line="$line; earlier vls: 32 GB $(peak "$EARLIER" A:) KB"
  echo "$line (target under 8 MB: $( [ "$thirtytwo" -lt 8192 ] && echo met || echo NOT MET))"
fi
