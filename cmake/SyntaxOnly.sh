#!/bin/sh
# Compiler launcher of the header check: runs the compile command it is
# given as a syntax check only (the header is read and checked in full, no
# code is generated) and leaves the empty object file the build expects.
out=
prev=
for arg in "$@"; do
  [ "$prev" = "-o" ] && out=$arg
  prev=$arg
done
"$@" -fsyntax-only || exit $?
[ -z "$out" ] || : > "$out"
