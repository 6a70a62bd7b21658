# Time to a converged answer, n = 2000 and p = 10000 by default: dravik()
# with its defaults, the same model stopped by its own rule
# (coef_tol = FALSE, the defaults before coef_tol), the Gamma hierarchy,
# glmnet's single default path and cv.glmnet (what lasso users run to
# choose lambda), and susieR, in one run on bench/common.R's data. For each
# dravik fit: sweeps of the last fit, sweeps of all fits (with the refit),
# and how far its PIPs and coefficients are from the fit stopped by the
# model's own rule.
# Run: R_LIBS=<lib> Rscript bench/frontdoor/speed.R [n] [p]
source("bench/common.R")
suppressPackageStartupMessages({
  library(dravik)
  library(glmnet)
  library(susieR)
})
args <- as.integer(commandArgs(trailingOnly = TRUE))
n <- if (length(args) >= 1) args[1] else 2000L
p <- if (length(args) >= 2) args[2] else 10000L
d <- bench_data(n, p)
X <- d$X
cat(sprintf("n = %d, p = %d; load before: %s\n", n, p, load_average()))

timed <- function(expr) {
  t <- system.time(value <- expr, gcFirst = TRUE)[["elapsed"]]
  list(value = value, seconds = t)
}
front <- list(
  `alpha_remap, coef_tol = FALSE` = function() dravik(X, d$y, coef_tol = FALSE),
  `alpha_remap, defaults` = function() dravik(X, d$y),
  `gamma, coef_tol = FALSE` = function() dravik(X, d$y, hierarchy = "gamma",
                                                coef_tol = FALSE),
  `gamma, defaults` = function() dravik(X, d$y, hierarchy = "gamma")
)
fits <- lapply(front, function(f) timed(suppressWarnings(f())))
reference <- list(alpha_remap = fits[[1]]$value, gamma = fits[[3]]$value)
rows <- do.call(rbind, lapply(names(fits), function(name) {
  fit <- fits[[name]]$value
  ref <- reference[[sub(",.*", "", name)]]
  data.frame(
    fit = paste0("dravik(): ", name), seconds = fits[[name]]$seconds,
    sweeps = fit$sweeps, total_sweeps = fit$total_sweeps,
    converged = fit$converged,
    max_pip_change = max(abs(fit$pip - ref$pip)),
    max_coef_change = max(abs(coef(fit) - coef(ref))),
    causal_pip_sum = sum(fit$pip[d$beta != 0]),
    other_pip_sum = sum(fit$pip[d$beta == 0])
  )
}))
peers <- list(
  `glmnet(), default path` = function() glmnet(X, d$y),
  `cv.glmnet(), 10 folds` = function() cv.glmnet(X, d$y),
  `susie(), L = 10` = function() suppressWarnings(susie(X, d$y))
)
set.seed(1)
peer_rows <- do.call(rbind, lapply(names(peers), function(name) {
  data.frame(fit = name, seconds = timed(peers[[name]]())$seconds,
             sweeps = NA, total_sweeps = NA, converged = NA,
             max_pip_change = NA, max_coef_change = NA,
             causal_pip_sum = NA, other_pip_sum = NA)
}))
out <- rbind(rows, peer_rows)
print(format(out, digits = 3), right = FALSE, row.names = FALSE)
cat(sprintf("load after: %s\n", load_average()))
