# Why the logistic default's top PIP bin held non-causal predictors on the
# genotype family: the four of the suite's fits (log-geno-5 seeds 1-2,
# log-geno-20 seed 2, and log-geno-5 seed 5 beside), each against
# Laplace's method on the same model and hyperparameters
# (tests/testthat/helper-exact.R).
#
#   Rscript bench/accuracy/calibration_diagnosis.R     (about a minute)
#
# Unlinked predictors: the fit's PIP (`fit$pip`), the sweeps' own
# (`fit$raw$omega`, on the quadratic bound), the conditional Laplace PIP
# given the other included predictors, and the curvatures behind them:
# sum_i 2 lambda(xi_i) x_ij^2 (the bound's, from the sweeps' sd) against
# sum_i p_i (1 - p_i) x_ij^2 (the likelihood's) at the fitted predictor.
# Near-copies of a causal predictor: the share of the effect on the
# non-causal copy from a single effect on the bound's working response
# (xi^2 = E[eta^2] of the factorised fit the set step starts from) and on
# the likelihood's expansion about its linear predictor (IRLS), against the
# Laplace marginal likelihoods of the two one-copy models; and the default
# fit's PIPs of the two.

suppressPackageStartupMessages(library(dravik))
for (f in c("designs", "metrics")) source(file.path("bench/accuracy", paste0(f, ".R")))
source("tests/testthat/helper-exact.R")

data_of <- function(name, seed) {
  d <- Filter(function(d) d$name == name, suite())[[1]]
  dat <- simulate_design(d, seed)
  set.seed(seed + 100000L)
  fit <- suppressWarnings(dravik(dat$x, dat$y, family = "binomial"))
  n <- nrow(dat$x)
  xs <- scale(dat$x) * sqrt(n / (n - 1))
  xs[is.na(xs)] <- 0
  list(dat = dat, fit = fit, xs = xs, v = 1 / fit$raw$tau_b,
       pi = fit$settings$prior_inclusion)
}

cat("Unlinked predictors in the top bin\n")
for (case in list(list("log-geno-5", 1, 934), list("log-geno-5", 2, 971))) {
  a <- data_of(case[[1]], case[[2]])
  j <- case[[3]]
  others <- setdiff(which(a$fit$pip > 0.5), j)
  lml <- function(s) laplace_log_marginal(cbind(1, a$xs[, s, drop = FALSE]),
                                          a$dat$y, a$v)
  lbf <- lml(c(others, j)) - lml(others)
  eta <- drop(cbind(1, a$xs) %*% (drop(a$fit$raw$omega) * drop(a$fit$raw$mu)))
  p <- plogis(eta)
  sigma <- drop(a$fit$raw$sigma)[j + 1]
  cat(sprintf(paste0("%s seed %d x%d: PIP %.3f (bound %.3f, Laplace %.3f); ",
                     "log BF bound %.2f, Laplace %.2f; curvature bound %.0f, ",
                     "likelihood %.0f\n"),
              case[[1]], case[[2]], j, a$fit$pip[j], drop(a$fit$raw$omega)[j + 1],
              plogis(lbf + qlogis(a$pi)),
              qlogis(drop(a$fit$raw$omega)[j + 1]) - qlogis(a$pi), lbf,
              1 / sigma^2 - a$fit$raw$tau_b, sum(p * (1 - p) * a$xs[, j]^2)))
}

cat("\nNear-copies: share of the effect on the non-causal copy\n")
for (case in list(list("log-geno-5", 5, 555, 561),
                  list("log-geno-20", 2, 2040, 2041))) {
  a <- data_of(case[[1]], case[[2]])
  pair <- c(case[[3]], case[[4]])
  # the state the set step starts from: the factorised fit, the effect on
  # its seed
  set.seed(case[[2]] + 100000L)
  fit <- suppressWarnings(dravik(a$dat$x, a$dat$y, family = "binomial",
                                 credible_sets = FALSE))
  b <- fit$coefficients[-1] * fit$scale
  v <- sum((fit$sd * fit$scale)^2 + b^2) / sum(fit$pip)
  eta <- unname(fit$linear.predictors)
  rest <- eta - drop(a$xs[, pair] %*% b[pair])
  share <- function(w, z) {
    r <- z - rest
    xtr <- colSums(w * r * a$xs[, pair])
    xtx <- colSums(w * a$xs[, pair]^2)
    lbf <- 0.5 * log(1 / (1 + v * xtx)) + 0.5 * xtr^2 / xtx * v * xtx / (1 + v * xtx)
    plogis(lbf[1] - lbf[2])
  }
  xi <- sqrt(eta^2 + fit$link_variance)
  bound_w <- tanh(xi / 2) / (2 * xi)
  p <- plogis(eta)
  others <- setdiff(which(fit$pip > 0.5), pair)
  lml <- function(j) laplace_log_marginal(cbind(1, a$xs[, c(others, j)]),
                                          a$dat$y, a$v)
  cat(sprintf(paste0("%s seed %d x%d vs causal x%d (r = %.2f): bound %.3f, ",
                     "likelihood %.3f, Laplace %.3f; fit's PIPs %.3f / %.3f\n"),
              case[[1]], case[[2]], pair[1], pair[2],
              abs(cor(a$dat$x[, pair[1]], a$dat$x[, pair[2]])),
              share(bound_w, (a$dat$y - 0.5) / bound_w),
              share(p * (1 - p), eta + (a$dat$y - p) / (p * (1 - p))),
              plogis(lml(pair[1]) - lml(pair[2])), a$fit$pip[pair[1]],
              a$fit$pip[pair[2]]))
}
