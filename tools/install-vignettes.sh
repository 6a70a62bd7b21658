#!/bin/sh
# Builds the vignettes with the package as installed and installs them
# beside it, so that vignette("getting-started", package = "dravik") finds
# them. The second install reuses the compiled objects of the first (nothing
# is recompiled). Without knitr, rmarkdown or pandoc it says how to get them
# and leaves the package installed without vignettes.
#   sh tools/install-vignettes.sh R RSCRIPT "-l LIB"
R=${1:-R}
RSCRIPT=${2:-Rscript}
LIBFLAG=$3
ready=$($RSCRIPT -e "cat(all(vapply(c('knitr', 'rmarkdown'), requireNamespace, NA, quietly = TRUE)) && rmarkdown::pandoc_available())" 2>/dev/null)
if [ "$ready" != "TRUE" ]; then
  echo "Vignettes not installed: they need knitr, rmarkdown and pandoc" \
       "(sh tools/install-deps.sh check installs them); then make install." \
       "Their sources are in vignettes/." >&2
  exit 0
fi
set -e
rm -rf inst/doc
$RSCRIPT -e 'tools::buildVignettes(dir = ".", tangle = TRUE, quiet = TRUE)'
mkdir -p inst/doc
for f in vignettes/*.Rmd; do
  b=$(basename "$f" .Rmd)
  cp "$f" inst/doc/
  mv "vignettes/$b.html" inst/doc/
  [ -f "vignettes/$b.R" ] && mv "vignettes/$b.R" inst/doc/
done
$R CMD INSTALL --no-multiarch --strip $LIBFLAG .
