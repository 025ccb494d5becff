#!/usr/bin/env bash
# A flat directory of 20,000 files: vls /NH /NF against ls -l and find -printf, in one
# hyperfine run, with the ratios of the means; vls on one processor in the same run (and, when
# a second vls is given, that one on one processor too); then the metadata calls of the
# listing against its entries.
#
#   bench/listing.sh [path/to/vls [path/to/earlier/vls]]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
vls=$(realpath "${1:-$here/../build/vls}")
earlier=${2:+$(realpath "$2")}
work=$here/work/flat
if [ ! -d "$work" ] || [ "$(ls "$work" | wc -l)" -ne 20000 ]; then
  rm -rf "$work" && mkdir -p "$work"
  (cd "$work" && seq -f "file%05g.dat" 1 20000 | xargs touch)
fi
cd "$work"
export VLS_DRIVE_D=$work
json=$(mktemp)
commands=(-n vls "$vls /NH /NF"
          -n "ls -l" "ls -l"
          -n "find -printf" "find . -printf '%s %TY-%Tm-%Td %p\n'"
          -n "vls, one processor" "taskset -c 0 $vls /NH /NF")
if [ -n "$earlier" ]; then
  commands+=(-n "earlier vls, one processor" "taskset -c 0 $earlier /NH /NF")
fi
hyperfine -N --warmup 3 --min-runs 20 --export-json "$json" "${commands[@]}" >&2
python3 - "$json" <<'PY'
import json, sys
r = {x["command"]: x["mean"] for x in json.load(open(sys.argv[1]))["results"]}
v = r["vls"]
def verdict(ratio, limit):
    return "met" if ratio <= limit else "NOT MET"
print(f"vls {v*1000:.1f} ms; ls -l {r['ls -l']*1000:.1f} ms; find -printf {r['find -printf']*1000:.1f} ms")
print(f"vls / ls -l = {v / r['ls -l']:.2f} (target at most 0.40: {verdict(v / r['ls -l'], 0.40)})")
print(f"vls / find -printf = {v / r['find -printf']:.2f}")
one = r["vls, one processor"]
if "earlier vls, one processor" in r:
    e = r["earlier vls, one processor"]
    print(f"one processor: {one*1000:.1f} ms, the earlier vls {e*1000:.1f} ms: {one / e:.2f} x "
          f"(target at most 1.00: {verdict(one / e, 1.0)})")
else:
    print(f"one processor: {one*1000:.1f} ms")
PY
rm -f "$json"
"$here/metadata_calls.sh" "$vls" /NH /NF
