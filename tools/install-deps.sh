#!/bin/sh
# Installs what the package needs to build, test and demonstrate, from
# Debian's prebuilt r-cran-* packages where apt is at hand (as root), else
# from CRAN. Packages already installed are left as they are.
#   sh tools/install-deps.sh          build, tests and demo
#   sh tools/install-deps.sh check    also what R CMD check needs (vignettes)
# The optional integrations (future, future.apply, broom, generics) are
# installed too, so that their tests run rather than skip.
set -e
pkgs="Rcpp RcppArmadillo testthat MASS Matrix future future.apply broom generics"
tools=""
if [ "$1" = "check" ]; then
  # the vignettes, and the size check of their PDFs
  pkgs="$pkgs knitr rmarkdown markdown roxygen2 tibble"
  for t in pandoc qpdf; do
    command -v $t >/dev/null 2>&1 || tools="$tools $t"
  done
fi
missing=$(Rscript -e "p <- strsplit('$pkgs', ' ')[[1]]; cat(p[!vapply(p, requireNamespace, NA, quietly = TRUE)])")
[ -z "$missing" ] && [ -z "$tools" ] && exit 0
echo "installing: $missing$tools"
if command -v apt-get >/dev/null 2>&1 && [ "$(id -u)" = 0 ]; then
  debs="$tools"
  for p in $missing; do debs="$debs r-cran-$(echo "$p" | tr 'A-Z' 'a-z')"; done
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $debs
else
  [ -n "$missing" ] && Rscript -e "install.packages(strsplit('$missing', ' ')[[1]], repos = 'https://cloud.r-project.org')"
  [ -n "$tools" ] && echo "R CMD check needs$tools; install them from your system's packages" >&2
fi
exit 0
