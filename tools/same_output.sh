#!/usr/bin/env bash
# Runs two builds of vls over the same folders with the option mixes of the speed work and
# compares their output byte for byte: a change that is only meant to be faster must not move
# a single byte. The free-space lines are dropped, since the free space moves between runs.
#
#   tools/same_output.sh path/to/reference/vls path/to/vls [FOLDER...]
#
# Without folders: the repository's fixtures, /usr/share, /usr/lib and /etc. Prints one line
# per folder and mix, and the first lines that differ; exits 1 when any output differs.
set -uo pipefail
ref=$(realpath "$1")
new=$(realpath "$2")
shift 2
here=$(cd "$(dirname "$0")/.." && pwd)
folders=("$@")
[ ${#folders[@]} -eq 0 ] && folders=("$here/tests/fixtures" /usr/share /usr/lib /etc)
mixes=(
  "/S /NH /NF"
  "/S"
  "/S /O:-D /NF"
  "/S /O:GNE"
  "/S /O:-S /4 /NF"
  "/S /2 /NF"
  "/S /3 /VL /T /NF"
  "/S /FA /NF"
  "/S /B"
  "/S /L /NF"
  "/S /ALF /U /NF"
  "/S /NEC /NF"
  "/S /ASF /AST /NF"
  "/S /LFN /NF"
  "/S /P /NK /NF"
  "/S /1ST50 /NF"
  "/S /NC /24 /NF"
  "*.ZIP /S /NF"
  "*.* BUT NOT *.H /S /NF"
  "/S /W /NF"
  "/S /E /NF"
  "/S /FF /AST"
  "/S /TT"
)
drop_free() { grep -av -e ' bytes free$' -e ' bytes libre$' -e ' free on disk (' -e ' used on disk ('; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
status=0
for folder in "${folders[@]}"; do
  for mix in "${mixes[@]}"; do
    # The words go as the user types them; the folder is the working directory.
    read -r -a words <<< "$mix"
    (cd "$folder" && "$ref" "${words[@]}" 2>&1 < /dev/null | drop_free > "$out/ref")
    (cd "$folder" && "$new" "${words[@]}" 2>&1 < /dev/null | drop_free > "$out/new")
    lines=$(wc -l < "$out/ref")
    if cmp -s "$out/ref" "$out/new"; then
      printf 'same     %-10s %-24s %8d lines\n' "$(basename "$folder")" "$mix" "$lines"
    else
      status=1
      printf 'DIFFERS  %-10s %-24s %8d lines\n' "$(basename "$folder")" "$mix" "$lines"
      diff "$out/ref" "$out/new" | head -8
    fi
  done
done
exit $status
