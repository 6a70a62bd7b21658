#!/bin/sh
# Default dravik() fits before (lib A) and after (lib B), the two installs
# alternated round by round on each design, with the load average.
# Usage: sh bench/frontdoor/default_fit.sh LIB_A LIB_B DATA_DIR ROUNDS [KINDS]
# (make DATA_DIR first: Rscript bench/frontdoor/default_fit.R make DATA_DIR)
A=$1; B=$2; DIR=$3; ROUNDS=$4; KINDS=${5:-"dense sparse file logistic"}
for kind in $KINDS; do
  r=1
  while [ $r -le $ROUNDS ]; do
    echo "load $(cut -d' ' -f1-3 /proc/loadavg)"
    printf "A "; R_LIBS=$A Rscript bench/frontdoor/default_fit.R $kind $DIR 2 | tail -1
    printf "B "; R_LIBS=$B Rscript bench/frontdoor/default_fit.R $kind $DIR 2 | tail -1
    r=$((r + 1))
  done
done
