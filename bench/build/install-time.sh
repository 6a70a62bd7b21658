#!/bin/sh
# Time of an install from source on one compiler job, and the size of the
# compiled library: copies the tree (without objects) and installs it into
# a scratch library. On a busy machine read the CPU seconds (user + sys),
# which the other work does not inflate as much as the wall time. Each
# compiler call is timed too (a user Makevars wraps R's CXX in
# /usr/bin/time), which gives the CPU seconds of every translation unit and
# of the link; the rest is R's own work (R code, help, load tests).
#
#   sh bench/build/install-time.sh [tree]      (default: this checkout)
set -eu
tree=$(cd "${1:-$(dirname "$0")/../..}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/src" "$work/lib"
(cd "$tree" && tar -cf - --exclude=.git --exclude=check --exclude=.sanitize \
  --exclude='src/*.o' --exclude='src/*.so' .) | tar -xf - -C "$work/src"
cxx=$(R CMD config CXX)
printf 'CXX = /usr/bin/time -f "unit %%U %%S %%e %%C" %s\n' "$cxx" \
  > "$work/Makevars"
/usr/bin/time -f "install: %e s wall, %U s user, %S s sys" \
  env MAKEFLAGS=-j1 R_MAKEVARS_USER="$work/Makevars" \
  R CMD INSTALL --no-multiarch -l "$work/lib" "$work/src" \
  > "$work/install.log" 2>"$work/time.log" ||
  { tail -20 "$work/install.log"; cat "$work/time.log"; exit 1; }
grep '^install: ' "$work/time.log"
grep -h '^unit ' "$work/install.log" "$work/time.log" | awk '{
  out = "link"
  for (k = 5; k < NF; ++k) if ($k == "-o") out = $(k + 1)
  printf "  %-20s %6.1f s user + %4.1f s sys (%5.1f s wall)\n", out, $2, $3, $4
}'
so=$(find "$work/lib/dravik/libs" -name 'dravik.so' -o -name 'dravik.dll' | head -1)
echo "library: $(wc -c < "$so") bytes; $(size "$so" | awk 'NR == 2 {print $1}') bytes of code"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
