# Why `mpg ~ .` on mtcars with hierarchy = "adaptive" gives hp an inclusion
# probability near 0 where the default prior gives 0.37: the sampler's
# answer over seeds, sweeps and exchange thresholds, against a collapsed
# Gibbs sampler (coefficients integrated out, each predictor's mixture
# component drawn given the others') at the fit's own weights, grid and
# noise variance, which moves between correlated predictors freely.
#   R_LIBS=<dravik> Rscript bench/adaptive/mtcars_modes.R [collapsed sweeps]
suppressPackageStartupMessages(library(dravik))
sweeps_collapsed <- as.integer(commandArgs(TRUE)[1])
if (is.na(sweeps_collapsed)) sweeps_collapsed <- 1500L
ns <- asNamespace("dravik")
set_const <- function(name, value) {
  unlockBinding(name, ns)
  assign(name, value, envir = ns)
  lockBinding(name, ns)
}
shown <- c("cyl", "disp", "hp", "wt", "qsec", "carb")
adaptive <- function() {
  suppressWarnings(dravik(mpg ~ ., data = mtcars, hierarchy = "adaptive"))
}
cat("default prior:\n")
print(round(dravik(mpg ~ ., data = mtcars)$pip[shown], 3))
shipped <- adaptive()

# the sampler over seeds (10 at the shipped 2000 sweeps, 5 at 20000) and
# exchange thresholds
runs <- NULL
for (sweeps in c(2000, 20000)) for (seed in seq_len(if (sweeps == 2000) 10 else 5)) {
  set_const("adaptive_sample_sweeps", function(n, p) sweeps)
  set_const("adaptive_seed", seed)
  f <- adaptive()
  runs <- rbind(runs, data.frame(sweeps = sweeps, seed = seed, swap = 0.9,
                                 t(round(f$pip[shown], 3))))
}
set_const("adaptive_sample_sweeps", function(n, p) 2000)
for (swap in c(0.7, 0.5)) for (seed in 1:5) {
  set_const("adaptive_swap_correlation", swap)
  set_const("adaptive_seed", seed)
  f <- adaptive()
  runs <- rbind(runs, data.frame(sweeps = 2000, seed = seed, swap = swap,
                                 t(round(f$pip[shown], 3))))
}
set_const("adaptive_swap_correlation", 0.9)
set_const("adaptive_seed", 1)
print(runs, row.names = FALSE)
summarise <- function(v) sprintf("%.3f (se %.3f)", mean(v), sd(v) / sqrt(length(v)))
at <- runs$sweeps == 2000 & runs$swap == 0.9
cat(sprintf("sampler, 2000 sweeps, 10 seeds: hp %s, cyl %s, qsec %s; seeds with hp < 0.01: %d\n",
            summarise(runs$hp[at]), summarise(runs$cyl[at]),
            summarise(runs$qsec[at]), sum(runs$hp[at] < 0.01)))

# collapsed Gibbs at the shipped fit's weights, grid and noise variance
X <- model.matrix(mpg ~ ., mtcars)[, -1]
X <- scale(X, scale = FALSE)
X <- sweep(X, 2, sqrt(colMeans(X^2)), "/")
y <- mtcars$mpg - mean(mtcars$mpg)
y <- y / sqrt(mean(y^2))
pi <- shipped$raw$weights
grid <- shipped$raw$grid
s2 <- 1 / shipped$settings$tau_e
XtX <- crossprod(X)
Xty <- drop(crossprod(X, y))
yty <- sum(y^2)
# log p(y | components z) up to a constant, coefficients integrated out:
# y ~ N(0, s2 (I + X_S D X_S')), D = the slabs' variances
loglik <- function(z) {
  S <- which(z > 0)
  if (!length(S)) return(-0.5 * yty / s2)
  d <- grid[z[S]]
  R <- chol(diag(1 / d, length(S)) + XtX[S, S, drop = FALSE])
  b <- backsolve(R, Xty[S], transpose = TRUE)
  -sum(log(diag(R))) - 0.5 * sum(log(d)) - 0.5 * (yty - sum(b^2)) / s2
}
collapsed <- function(z, sweeps, seed) {
  set.seed(seed)
  K <- length(grid)
  inc <- numeric(length(z))
  burn <- sweeps %/% 5
  for (s in seq_len(sweeps)) for (j in seq_along(z)) {
    lp <- vapply(0:K, function(k) { z[j] <- k; loglik(z) }, 0) + log(pi)
    pr <- exp(lp - max(lp))
    pr <- pr / sum(pr)
    if (s > burn) inc[j] <- inc[j] + 1 - pr[1]
    z[j] <- sample.int(K + 1, 1, prob = pr) - 1
  }
  stats::setNames(inc / (sweeps - burn), colnames(X))
}
chains <- rbind(collapsed(rep(0, 10), sweeps_collapsed, 1),
                collapsed(rep(10, 10), sweeps_collapsed, 2),
                collapsed(rep(0, 10), sweeps_collapsed, 3),
                collapsed(rep(20, 10), sweeps_collapsed, 4))
print(round(chains[, shown], 3))
cat(sprintf("collapsed, 4 chains of %d sweeps: hp %s, cyl %s, qsec %s, wt %s\n",
            sweeps_collapsed, summarise(chains[, "hp"]),
            summarise(chains[, "cyl"]), summarise(chains[, "qsec"]),
            summarise(chains[, "wt"])))
cat(sprintf("shipped fit: hp %.3f, cyl %.3f, qsec %.3f, wt %.3f; spike weight %.3f, noise var (scaled) %.3f\n",
            shipped$pip[["hp"]], shipped$pip[["cyl"]], shipped$pip[["qsec"]],
            shipped$pip[["wt"]], pi[["spike"]], s2))
