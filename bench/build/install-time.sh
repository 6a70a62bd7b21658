#!/bin/sh
# Time of an install from source on one compiler job, and the size of the
# compiled library: copies the tree (without objects) and installs it into
# a scratch library. On a busy machine read the CPU seconds (user + sys),
# which the other work does not inflate as much as the wall time.
#
#   sh bench/build/install-time.sh [tree]      (default: this checkout)
set -eu
tree=$(cd "${1:-$(dirname "$0")/../..}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/src" "$work/lib"
(cd "$tree" && tar -cf - --exclude=.git --exclude=check --exclude=.sanitize \
  --exclude='src/*.o' --exclude='src/*.so' .) | tar -xf - -C "$work/src"
/usr/bin/time -f "install: %e s wall, %U s user, %S s sys" \
  env MAKEFLAGS=-j1 R CMD INSTALL --no-multiarch -l "$work/lib" "$work/src" \
  > "$work/install.log" 2>"$work/time.log" ||
  { tail -20 "$work/install.log"; cat "$work/time.log"; exit 1; }
tail -1 "$work/time.log"
so=$(find "$work/lib/dravik/libs" -name 'dravik.so' -o -name 'dravik.dll' | head -1)
echo "library: $(wc -c < "$so") bytes; $(size "$so" | awk 'NR == 2 {print $1}') bytes of code"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
