# Fits of random problems through the three entry points and the front door
# (dense, standardised doubles, raw codes, sparse), saved for comparison
# with another install: results must be identical to the last bit.
#   Rscript bench/floors/identity.R <library> <out.rds> [problems]
args <- commandArgs(TRUE)
library(dravik, lib.loc = args[1])
problems <- if (length(args) > 2) as.integer(args[3]) else 90
out <- vector("list", problems)
for (i in seq_len(problems)) {
  set.seed(1000 + i)
  # Long columns too, so that the kernels' prefetching loops run (4 KiB
  # ahead: 512 rows of doubles, 4096 rows of codes).
  n <- sample(c(3, 17, 40, 129, 300, 1100, 4500), 1)
  p <- sample(if (n > 1000) c(1, 5, 33) else c(1, 2, 5, 33, 150), 1)
  X <- matrix(rnorm(n * p), n, p)
  y <- drop(X %*% rnorm(p, sd = 0.5)) + rnorm(n)
  y01 <- as.double(y > median(y))
  mu <- rnorm(p, sd = 0.1)
  omega <- runif(p)
  ord <- as.double(sample(p) - 1)
  it <- sample(1:20, 1)
  entry_fits <- function() list(
    gamma = .Call(dravik:::`_dravik_fit_linear_gamma_hierarchy`, X, y, mu,
                  omega, 1, 2, 1.5, 1, 1, ord, it, 1e-6),
    alpha = .Call(dravik:::`_dravik_fit_linear_alpha_remap`, X, y, mu, omega,
                  1, 2, 1, 1, 1, 1, ord, it, 1e-6),
    logistic = .Call(dravik:::`_dravik_fit_logistic_alpha_remap`, X, y01, mu,
                     omega, 1, 2, ord, 1, 1, 1, it, 1e-6),
    # In column order the bound's pass trails the sweep block by block.
    logistic_in_order = .Call(dravik:::`_dravik_fit_logistic_alpha_remap`,
                              X, y01, mu, omega, 1, 2, as.double(seq_len(p) - 1),
                              1, 1, 1, it, 1e-6))
  res <- entry_fits()
  # The same fits on the portable kernels.
  previous <- dravik:::kernel_path("portable")
  res$portable <- entry_fits()
  dravik:::kernel_path(previous)
  if (n > 10) {
    G <- matrix(sample(0:2, n * p, TRUE), n, p)
    storage.mode(G) <- "raw"
    Gd <- matrix(as.double(G), n, p)
    res$front <- suppressWarnings(list(
      dense = dravik(X, y)$pip, codes = dravik(G, y)$pip,
      doubles = dravik(Gd, y)$pip,
      sparse = dravik(Matrix::Matrix(X * (abs(X) > 1), sparse = TRUE), y)$pip,
      logistic = dravik(X, y01, family = "binomial")$pip))
  }
  out[[i]] <- res
}
saveRDS(out, args[2])
