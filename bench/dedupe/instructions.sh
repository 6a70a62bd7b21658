#!/bin/sh
# Instructions executed inside the compiled calls (callgrind, collected
# inside the guard every .Call entry point runs its body in) for one fit
# of each case of sweeps.R, for two installed builds. Deterministic: no
# load dependence.
# Usage: sh bench/dedupe/instructions.sh LIB_A LIB_B [CASE ...]
here=$(dirname "$0")
a=$1; b=$2; shift 2
cases=${*:-low_linear low_logistic coded_logistic weighted_linear \
          covariates_linear covariates_logistic}
for case in $cases; do
  for lib in "$a" "$b"; do
    out=$(mktemp)
    R_LIBS="$lib" R -d "valgrind --tool=callgrind --callgrind-out-file=$out \
      --collect-atstart=no --toggle-collect=*run_guarded_body*" --no-echo \
      --no-restore --file="$here/sweeps.R" --args --one "$case" \
      >/dev/null 2>&1
    ir=$(grep '^summary:' "$out" | awk '{print $2}')
    echo "$case $lib $ir"
    rm -f "$out"
  done
done
