#!/bin/sh
# Installs the peers the benchmark compares with, and the packages whose
# data bench/accuracy/realcv.R cross-validates on, never as dependencies of
# the package: glmnet, susieR, AER and mlbench from Debian's prebuilt
# r-cran-* packages where apt is at hand (else from CRAN), varbvs, BGLR and
# sda from CRAN. CRAN installs go to the library given as $1 (default
# bench/.peers), kept apart from the package's. Packages already installed
# are left as they are.
set -e
lib=${1:-bench/.peers}
mkdir -p "$lib"
have() {
  R_LIBS="$lib" Rscript -e "quit(status = !requireNamespace('$1', quietly = TRUE))" 2>/dev/null
}
cran=""
for p in glmnet susieR AER mlbench; do
  have "$p" && continue
  if command -v apt-get >/dev/null 2>&1 && [ "$(id -u)" = 0 ]; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
      --no-install-recommends "r-cran-$(echo "$p" | tr 'A-Z' 'a-z')" ||
      cran="$cran $p"
  else
    cran="$cran $p"
  fi
done
for p in varbvs BGLR sda; do
  have "$p" || cran="$cran $p"
done
[ -z "$cran" ] && exit 0
echo "installing from CRAN into $lib:$cran"
R_LIBS="$lib" Rscript -e "install.packages(strsplit(trimws('$cran'), ' ')[[1]], lib = '$lib', repos = 'https://cloud.r-project.org')"
