# A plain-R lasso (elastic net with `alpha` < 1), written from its
# objective rather than from the compiled code: sum(w (z - b0 - Z b)^2) /
# (2 sum(w)) + lambda (alpha |b|_1 + (1 - alpha) ||b||^2 / 2), cyclic
# coordinate descent over every column until no coefficient moves, the
# binomial family by Newton steps on the log-likelihood (weights p(1 - p),
# working response z), from the null fit along `lambdas`, warm. Returns
# the coefficients and intercept at every penalty.
ref_lasso_path <- function(Z, y, w, lambdas, binomial = FALSE, alpha = 1,
                           tol = 1e-13) {
  p <- ncol(Z)
  ybar <- sum(w * y) / sum(w)
  b0 <- if (binomial) log(ybar / (1 - ybar)) else ybar
  b <- numeric(p)
  soft <- function(u, t) sign(u) * pmax(abs(u) - t, 0)
  betas <- matrix(0, p, length(lambdas))
  b0s <- numeric(length(lambdas))
  for (l in seq_along(lambdas)) {
    lambda <- lambdas[l]
    for (newton in 1:100) {
      eta <- b0 + drop(Z %*% b)
      if (binomial) {
        prob <- pmin(pmax(plogis(eta), 1e-5), 1 - 1e-5)
        wt <- w * prob * (1 - prob)
        z <- eta + (y - prob) / (prob * (1 - prob))
      } else {
        wt <- w
        z <- y
      }
      old <- c(b0, b)
      for (sweep in 1:10000) {
        moved <- 0
        for (j in seq_len(p)) {
          r <- z - b0 - drop(Z %*% b)
          q <- sum(wt * Z[, j]^2) / sum(w)
          g <- sum(wt * Z[, j] * r) / sum(w) + q * b[j]
          fresh <- soft(g, lambda * alpha) / (q + lambda * (1 - alpha))
          moved <- max(moved, abs(fresh - b[j]))
          b[j] <- fresh
        }
        r <- z - b0 - drop(Z %*% b)
        step <- sum(wt * r) / sum(wt)
        b0 <- b0 + step
        if (max(moved, abs(step)) < tol) break
      }
      if (!binomial || max(abs(c(b0, b) - old)) < 1e-10) break
    }
    betas[, l] <- b
    b0s[l] <- b0
  }
  list(beta = betas, intercept = b0s)
}

# The held-out loss of `ref_lasso_path()` fits over `folds` at each penalty.
ref_lasso_cv <- function(Z, y, folds, lambdas, binomial = FALSE) {
  loss <- sapply(sort(unique(folds)), function(f) {
    fit <- ref_lasso_path(Z, y, as.numeric(folds != f), lambdas, binomial)
    held <- folds == f
    eta <- sweep(Z[held, , drop = FALSE] %*% fit$beta, 2, fit$intercept, "+")
    if (binomial) {
      prob <- pmin(pmax(plogis(eta), 1e-5), 1 - 1e-5)
      colMeans(-2 * (y[held] * log(prob) + (1 - y[held]) * log(1 - prob)))
    } else {
      colMeans((y[held] - eta)^2)
    }
  })
  rowMeans(loss)
}
