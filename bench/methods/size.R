# Serialised size (bytes) of a linear and a logistic fit and of the
# logistic fit's family, as saveRDS() or a future worker would send them:
#   R_LIBS=/tmp/lib-main  Rscript bench/methods/size.R
#   R_LIBS=/tmp/lib-shape Rscript bench/methods/size.R
suppressPackageStartupMessages(library(dravik))
set.seed(1)
for (n in c(200, 5000)) {
  x <- matrix(rnorm(n * 20), n)
  fits <- list(linear = dravik(x, rnorm(n)),
               logistic = dravik(x, rbinom(n, 1, 0.5), family = "binomial"))
  for (name in names(fits)) {
    cat(sprintf("n = %4d %-8s fit %7d  family %6d\n", n, name,
                length(serialize(fits[[name]], NULL)),
                length(serialize(fits[[name]]$family, NULL))))
  }
}
