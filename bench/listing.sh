#!/usr/bin/env bash
# A flat directory of 20,000 files: vls /NH /NF against ls -l and find -printf, in one
# hyperfine run, with the ratios of the means.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
vls=${1:-$here/../build/vls}
work=$here/work/flat
if [ ! -d "$work" ] || [ "$(ls "$work" | wc -l)" -ne 20000 ]; then
  rm -rf "$work" && mkdir -p "$work"
  (cd "$work" && seq -f "file%05g.dat" 1 20000 | xargs touch)
fi
cd "$work"
export VLS_DRIVE_D=$work
json=$(mktemp)
hyperfine -N --warmup 3 --min-runs 20 --export-json "$json" \
  -n vls "$vls /NH /NF" \
  -n "ls -l" "ls -l" \
  -n "find -printf" "find . -printf '%s %TY-%Tm-%Td %p\n'" >&2
python3 - "$json" <<'PY'
import json, sys
r = {x["command"]: x["mean"] for x in json.load(open(sys.argv[1]))["results"]}
v = r["vls"]
print(f"vls {v*1000:.1f} ms; ls -l {r['ls -l']*1000:.1f} ms; find -printf {r['find -printf']*1000:.1f} ms")
print(f"vls / ls -l = {v / r['ls -l']:.2f} (target at most 0.70)")
print(f"vls / find -printf = {v / r['find -printf']:.2f}")
PY
