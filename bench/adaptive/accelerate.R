# The adaptive prior with its mixture weights extrapolated across sweeps
# against plain EM steps (one each per sweep), on the dense signal of
# dense.R and on every real response of bench/accuracy/realdata.R (whole
# data, no folds): sweeps, seconds (median of 3), the evidence bound, and
# the largest differences in inclusion probabilities and coefficients.
# Both stop by the default rule (tol = coef_tol = 1e-4), which stops slow
# EM short of its fixed point; that point (the accelerated fit run to
# tol = 1e-10, coef_tol = 1e-8, at most 20000 sweeps) is the reference of
# the last columns: each default fit's largest distance from it in
# inclusion probability.
# Credible sets are off, as they do not depend on the weights' path.
#
#   R_LIBS=<dravik>:<peers> Rscript bench/adaptive/accelerate.R

suppressPackageStartupMessages(library(dravik))
source("bench/accuracy/realdata.R")
ns <- asNamespace("dravik")
accelerated_run <- get("adaptive_run", ns)
# the factorised fit's bound: a fit whose posterior was then sampled keeps
# it apart (no bound is the sampled posterior's)
factorised_bound <- function(fit) {
  if (is.null(fit$sampling)) fit$raw$elbo else fit$raw$factorised_elbo
}
plain_run <- function(x, y, a) accelerated_run(x, y, c(a, accelerate = 0))
use_run <- function(f) {
  unlockBinding("adaptive_run", ns)
  assign("adaptive_run", f, ns)
  lockBinding("adaptive_run", ns)
}

fit_both <- function(x, y, family) {
  one <- function(run) {
    use_run(run)
    times <- numeric(3)
    for (i in 1:3) {
      times[i] <- system.time(fit <- suppressWarnings(dravik(
        x, y, family = family, hierarchy = "adaptive",
        credible_sets = FALSE)))[["elapsed"]]
    }
    list(fit = fit, time = stats::median(times))
  }
  plain <- one(plain_run)
  fast <- one(accelerated_run)
  tight <- suppressWarnings(dravik(
    x, y, family = family, hierarchy = "adaptive", credible_sets = FALSE,
    tol = 1e-10, coef_tol = 1e-8, max_iter = 2e4))
  data.frame(
    sweeps_plain = plain$fit$raw$sweeps, sweeps_fast = fast$fit$raw$sweeps,
    s_plain = plain$time, s_fast = fast$time,
    # the factorised fits' bounds (a sampled fit keeps its own apart)
    elbo_fast_minus_plain = factorised_bound(fast$fit) -
      factorised_bound(plain$fit),
    max_dpip = max(abs(fast$fit$pip - plain$fit$pip)),
    max_dcoef = max(abs(coef(fast$fit) - coef(plain$fit))),
    plain_from_fixed = max(abs(plain$fit$pip - tight$pip)),
    fast_from_fixed = max(abs(fast$fit$pip - tight$pip)),
    sweeps_fixed = tight$raw$sweeps, fixed_converged = tight$converged)
}

set.seed(1)
x <- matrix(stats::rnorm(1e6), 1000)
b <- numeric(1000)
b[sample(1000, 300)] <- stats::rnorm(300, 0, 0.1)
y <- drop(x %*% b) + stats::rnorm(1000)
rows <- cbind(data = "dense (dense.R)", fit_both(x, y, "gaussian"))
for (name in names(sets <- real_datasets())) {
  d <- tryCatch(sets[[name]](), error = function(e) NULL)
  if (is.null(d)) next
  rows <- rbind(rows, cbind(data = name, fit_both(d$x, d$y, d$family)))
  message(name)
}
print(rows, digits = 3, row.names = FALSE)
utils::write.csv(rows, "bench/adaptive/accelerate.csv", row.names = FALSE)
