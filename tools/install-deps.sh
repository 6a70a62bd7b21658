#!/bin/sh
# Installs what the package needs to build, test and demonstrate: Rcpp,
# RcppArmadillo, testthat and MASS (the demo's data), from Debian's prebuilt
# r-cran-* packages where apt is at hand, else from CRAN. Packages already
# installed are left as they are.
set -e
missing=$(Rscript -e 'p <- c("Rcpp", "RcppArmadillo", "testthat", "MASS"); cat(p[!vapply(p, requireNamespace, NA, quietly = TRUE)])')
[ -z "$missing" ] && exit 0
echo "installing: $missing"
if command -v apt-get >/dev/null 2>&1 && [ "$(id -u)" = 0 ]; then
  debs=""
  for p in $missing; do debs="$debs r-cran-$(echo "$p" | tr 'A-Z' 'a-z')"; done
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $debs
else
  Rscript -e "install.packages(strsplit('$missing', ' ')[[1]], repos = 'https://cloud.r-project.org')"
fi
