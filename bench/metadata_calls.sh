#!/bin/sh
# The metadata calls (the stat family, counted with strace -c) that `vls ARGS...` makes in the
# current directory, against the entries it lists: with /NH /NF among the arguments, every
# line written is a listed entry. Calls that any run makes whatever it lists (the dynamic
# loader, the drives, the time zone) are those of a run in an empty folder mapped as a
# drive's root, which lists nothing; they are not counted against the entries.
#
#   bench/metadata_calls.sh path/to/vls ARGS...
set -eu
vls=$1
shift
empty=$(mktemp -d)
trace=$(mktemp)
trap 'rm -rf "$empty" "$trace" "$trace.empty"' EXIT
entries=$("$vls" "$@" | wc -l)
strace -f -c -e trace=%stat,%lstat,%fstat -o "$trace" "$vls" "$@" >/dev/null
(cd "$empty" && VLS_DRIVE_D=$empty strace -f -c -e trace=%stat,%lstat,%fstat -o "$trace.empty" \
  "$vls" /NH /NF >/dev/null)
python3 - "$trace" "$trace.empty" "$entries" <<'PY'
import sys
def calls(path):
    n = 0
    for line in open(path):
        fields = line.split()
        if len(fields) >= 5 and fields[-1] != "total" and fields[3].isdigit():
            n += int(fields[3])
    return n
run, startup, entries = calls(sys.argv[1]), calls(sys.argv[2]), int(sys.argv[3])
listing = run - startup
print(f"{run} metadata calls, {startup} of them the run's own (as for an empty folder): "
      f"{listing} for {entries} listed entries, {listing / entries:.3f} per entry "
      f"(target at most 1: {'met' if listing <= entries else 'NOT MET'})")
PY
