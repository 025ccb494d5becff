#!/bin/sh
# Installs the build into a temporary prefix and checks what lands where: the program runs,
# the manual page is clean for groff and names every switch of the option table, and the
# completion script offers them.
# Usage: install_test.sh BUILD_DIR
set -eu
build=$1
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "install test: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null
for f in bin/vls share/man/man1/vls.1.gz share/bash-completion/completions/vls \
         share/doc/vls/copyright share/doc/vls/changelog.gz share/vls/colors; do
  [ -f "$prefix/$f" ] || fail "missing $f"
done
[ -x "$prefix/bin/vls" ] || fail "bin/vls is not executable"
[ "$("$prefix/bin/vls" --version | head -n 1)" = "vls 1.35" ] || fail "--version"

# The installed program lists a directory of its own.
mkdir "$prefix/work"
: > "$prefix/work/README.TXT"
line=$(cd "$prefix/work" && "$prefix/bin/vls" /NH /NF README.TXT)
case $line in "README   TXT         0 "*) ;; *) fail "listing: $line" ;; esac
# The sample colour file is found by its bare name in the installed data folder.
out=$(cd "$prefix/work" && "$prefix/bin/vls" '/C"colors"' /NH /NF README.TXT) ||
  fail "/C\"colors\": $out"

man=$prefix/vls.1
gzip -dc "$prefix/share/man/man1/vls.1.gz" > "$man" || fail "the manual page is no gzip file"
if command -v groff >/dev/null; then
  warnings=$(groff -man -ww -z "$man" 2>&1)
  [ -z "$warnings" ] || fail "groff: $warnings"
  text=$(groff -man -Tutf8 "$man" 2>/dev/null | sed 's/.\x08//g')
  # Every switch of the option table, as the table in options.cpp names it.
  switches=$(sed -n 's/^ *{"\([^"\\]*\)\(\\"\)\{0,1\}", \(true\|false\),.*/\1\2/p' \
             "$source_dir/src/driver/options.cpp" | sed 's/\\"/"/')
  [ -n "$switches" ] || fail "no switches read from options.cpp"
  for s in $switches; do
    case $s in [1-9]) name="/1 ... /9" ;; *) name=/$s ;; esac
    printf '%s\n' "$text" | grep -qF -- "$name" || fail "the manual page does not name $name"
  done
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS "FILE SPECIFICATIONS" DATES \
                 "DRIVES AND NAMES" "HOST PATHS" ENVIRONMENT "EXIT STATUS" EXAMPLES FILES; do
    printf '%s\n' "$text" | grep -qx -- "$section" || fail "no section $section"
  done
fi

if command -v bash >/dev/null; then
  # Every switch of the option table is offered, as typed so far; then a few whole cases.
  switches=$(sed -n 's/^ *{"\([^"\\]*\)\(\\"\)\{0,1\}", \(true\|false\),.*/\1\2/p' \
             "$source_dir/src/driver/options.cpp" | sed 's/\\"/"/')
  bash -c '
    . "$1"
    shift
    compopt() { :; }
    complete_line() { COMP_LINE="vls $1"; COMP_POINT=${#COMP_LINE}; _vls; echo "${COMPREPLY[*]}"; }
    for s in "$@"; do
      # bash replaces only what follows a colon, so /A: and /O: complete to nothing more.
      case $s in *:) continue ;; esac
      case " $(complete_line "/$s") " in *" /$s"*) ;; *) echo "not offered: /$s" >&2; exit 1 ;; esac
    done
    [ "$(complete_line /ne)" = /nec ] || exit 1
    [ "$(complete_line /-NE)" = /-NEC ] || exit 1
    [ "$(complete_line /-nb)" = /-nbb ] || exit 1
    [ "$(complete_line --ver)" = --version ] || exit 1
  ' _ "$prefix/share/bash-completion/completions/vls" $switches || fail "bash completion"
fi
echo "install test: ok"
