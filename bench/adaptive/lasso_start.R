# Does the adaptive prior lose to the lasso because of where it starts?
# On one real response of bench/accuracy/realdata.R, in the 5 folds of
# realcv.R: cv.glmnet at lambda.min, the adaptive prior from its own start
# in the marginal and the natural visiting order, and the adaptive prior
# started at the lasso's coefficients (init_mean, with init_inclusion 1
# where they are non-zero), and from dravik's own cross-validated lasso
# (`start = "lasso"`), each with its evidence bound. Credible sets
# off, so the posterior is the prior's own.
#
#   R_LIBS=<dravik>:<peers> Rscript bench/adaptive/lasso_start.R boston_interactions

name <- commandArgs(trailingOnly = TRUE)[1]
if (!dir.exists("bench/adaptive")) stop("run from the root of the package")
source("bench/accuracy/realdata.R")
suppressPackageStartupMessages(library(dravik))
d <- real_datasets()[[name]]()
set.seed(d$seed)
k <- 5L
folds <- if (d$family == "binomial") {
  f <- integer(length(d$y))
  for (v in 0:1) {
    at <- which(d$y == v)
    f[at] <- sample(rep_len(seq_len(k), length(at)))
  }
  f
} else {
  sample(rep_len(seq_len(k), length(d$y)))
}
loss <- function(y, pred) {
  if (d$family == "gaussian") return(mean((y - pred)^2) / mean((y - mean(y))^2))
  p <- pmin(pmax(pred, 1e-6), 1 - 1e-6)
  -mean(y * log(p) + (1 - y) * log(1 - p))
}
adaptive <- function(x, y, ...) {
  suppressWarnings(dravik(x, y, family = d$family, hierarchy = "adaptive",
                          credible_sets = FALSE, ...))
}
rows <- NULL
for (f in seq_len(k)) {
  test <- folds == f
  keep <- apply(d$x[!test, ], 2, function(col) any(col != col[1]))
  x <- d$x[!test, keep]
  y <- d$y[!test]
  x_test <- d$x[test, keep]
  lasso <- glmnet::cv.glmnet(x, y, family = d$family)
  b <- as.numeric(stats::coef(lasso, s = "lambda.min"))[-1]
  fits <- list(marginal = adaptive(x, y),
               natural = adaptive(x, y, update_order = "natural"),
               lasso_start = adaptive(x, y, init_mean = b,
                                      init_inclusion = as.numeric(b != 0)),
               own_lasso = adaptive(x, y, start = "lasso"))
  row <- c(glmnet = loss(d$y[test], drop(stats::predict(
    lasso, x_test, s = "lambda.min", type = "response"))))
  for (m in names(fits)) {
    row[m] <- loss(d$y[test], stats::predict(fits[[m]], x_test,
                                             type = "response"))
    # the factorised fit's bound (a sampled fit keeps it apart)
    row[paste(m, "elbo")] <- if (is.null(fits[[m]]$sampling)) {
      fits[[m]]$raw$elbo
    } else {
      fits[[m]]$raw$factorised_elbo
    }
    row[paste(m, "sum(pip)")] <- sum(fits[[m]]$pip)
  }
  rows <- rbind(rows, row)
}
se <- function(v) stats::sd(v) / sqrt(length(v))
cat(sprintf("%s: mean over %d folds (paired se against glmnet for losses)\n",
            name, k))
for (m in colnames(rows)) {
  extra <- if (m %in% c("marginal", "natural", "lasso_start", "own_lasso")) {
    sprintf("  vs glmnet %+.4f +- %.4f", mean(rows[, m] - rows[, "glmnet"]),
            se(rows[, m] - rows[, "glmnet"]))
  } else ""
  cat(sprintf("  %-22s %10.4f%s\n", m, mean(rows[, m]), extra))
}
