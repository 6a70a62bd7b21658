# Everything a default fit reports, on the designs of calls.R and a few
# options around them, saved to compare two installed versions:
# coefficients, sds, PIPs, fitted values, linear predictors, link
# variances, the evidence bound and the sets (predictors, coverage,
# purity, log Bayes factor).
#   R_LIBS=<lib a> Rscript bench/frontdoor/calls_results.R a.rds
#   R_LIBS=<lib b> Rscript bench/frontdoor/calls_results.R b.rds
#   Rscript bench/frontdoor/calls_results.R --compare a.rds b.rds
args <- commandArgs(TRUE)
fields <- c("coefficients", "sd", "pip", "fitted.values", "linear.predictors",
            "link_variance", "evidence")
if (identical(args[1], "--compare")) {
  a <- readRDS(args[2])
  b <- readRDS(args[3])
  gap <- function(u, v) {
    if (length(u) != length(v)) return(Inf)
    if (length(u) == 0L) return(0)
    max(abs(unlist(u) - unlist(v)))
  }
  for (case in names(a)) {
    fa <- a[[case]]
    fb <- b[[case]]
    sets <- function(f, what) lapply(f$sets, `[[`, what)
    cat(sprintf("%-18s %s  sets %s  purity %.1e  coverage %.1e  log_bf %.1e\n",
                case, paste(sprintf("%s %.1e", c("coef", "sd", "pip", "fitted",
                                                 "eta", "linkvar", "bound"),
                                    vapply(fields, function(f) gap(fa[[f]], fb[[f]]), 0)),
                            collapse = " "),
                identical(sets(fa, "index"), sets(fb, "index")),
                gap(sets(fa, "purity"), sets(fb, "purity")),
                gap(sets(fa, "coverage"), sets(fb, "coverage")),
                gap(sets(fa, "log_bf"), sets(fb, "log_bf"))))
  }
  quit(save = "no")
}
suppressPackageStartupMessages(library(dravik))
source("bench/frontdoor/calls_designs.R")
# near-copies, so that the sets hold several predictors, and a constant
# column, left out of the fit
xc <- x[1:500, 1:300]
xc[, 2] <- xc[, 1] + rnorm(500, sd = 0.05)
xc[, 7] <- xc[, 6] + rnorm(500, sd = 0.1)
xc[, 50] <- 1
yc <- xc[, 1] - xc[, 6] + rnorm(500)
ycb <- rbinom(500, 1, plogis(xc[, 1] - xc[, 6]))
w <- rep(c(1, 2), length.out = nrow(boston))
# binomial weights on the copies, a covariate (a source that projects it
# out) and the sparse design
wc <- rep(1:3, length.out = 500)
zc <- rnorm(500)
ysb <- as.double(ys > 0)
# genotype bytes read through a code table (NA past the codes used, as
# bigsnpr's), file-backed, with relative weights; file-backed doubles with
# binomial weights
xg <- matrix(sample(0:2, 500 * 300, TRUE, prob = c(0.5, 0.35, 0.15)), 500)
yg <- drop(xg[, c(3, 40)] %*% c(1, -1)) + rnorm(500)
xgf <- fake_fbm(xg, code256 = c(0, 1, 2, rep(NA, 253)))
xcf <- fake_fbm(xc)
cases <- list(
  boston_linear = function() dravik(medv ~ ., data = boston),
  boston_logistic = function() dravik(I(medv > 25) ~ ., data = boston,
                                      family = "binomial"),
  boston_gamma = function() dravik(medv ~ ., data = boston, hierarchy = "gamma"),
  boston_logistic_weights = function() dravik(I(medv > 25) ~ ., data = boston,
                                              family = "binomial", weights = w),
  dense_linear = function() dravik(x, y),
  dense_logistic = function() dravik(x, yb, family = "binomial"),
  sparse_linear = function() dravik(xs, ys),
  copies_linear = function() dravik(xc, yc),
  copies_logistic = function() dravik(xc, ycb, family = "binomial"),
  copies_orders = function() dravik(xc, yc, random_orders = 3),
  copies_weights = function() dravik(xc, yc, weights = rep(1:2, 250)),
  dense_logistic_weights = function() dravik(x, yb, family = "binomial",
                                             weights = row_counts),
  copies_logistic_weights = function() dravik(xc, ycb, family = "binomial",
                                              weights = wc),
  copies_logistic_covariate = function() dravik(xc, ycb, family = "binomial",
                                                weights = wc, covariates = zc),
  sparse_logistic_weights = function() dravik(xs, ysb, family = "binomial",
                                              weights = row_counts),
  codes_file_weights = function() dravik(xgf, yg, weights = rep(1:3, length.out = 500)),
  copies_file_logistic_weights = function() dravik(xcf, ycb, family = "binomial",
                                                   weights = wc),
  copies_weights_covariate = function() dravik(xc, yc, weights = rep(1:2, 250),
                                               covariates = zc)
)
out <- lapply(cases, function(f) {
  fit <- suppressMessages(suppressWarnings(f()))
  c(lapply(fit[fields], unname), list(sets = fit$sets))
})
saveRDS(out, args[1])
cat(length(out), "fits saved to", args[1], "\n")
