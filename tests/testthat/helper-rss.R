# A locus of correlated variables with two effects, and its summary
# statistics computed apart from the package: those of the centred data,
# and the marginal t-statistics with the in-sample correlation matrix.
sim_locus <- function(n = 300, p = 30, seed = 3, rho = 0.7) {
  set.seed(seed)
  x <- matrix(rnorm(n * p), n) %*% chol(rho^abs(outer(1:p, 1:p, "-")))
  x <- sweep(x, 2, seq_len(p), "*") + 7
  colnames(x) <- paste0("v", seq_len(p))
  a <- ceiling(p / 5)
  b <- ceiling(2 * p / 3)
  y <- 3 + x[, a] / a * 0.4 - x[, b] / b * 0.35 + rnorm(n)
  xc <- sweep(x, 2, colMeans(x))
  yc <- y - mean(y)
  t_stat <- vapply(seq_len(p), function(j) {
    summary(stats::lm(y ~ x[, j]))$coefficients[2, 3]
  }, 0)
  list(x = x, y = y, n = n, XtX = crossprod(xc), Xty = drop(crossprod(xc, yc)),
       yty = sum(yc^2), z = stats::setNames(t_stat, colnames(x)), R = cor(x))
}

set_indices <- function(fit) lapply(fit$sets, `[[`, "index")
