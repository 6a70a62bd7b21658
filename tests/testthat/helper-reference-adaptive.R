# A plain-R version of the adaptive prior's fit, written from the model
# (b_j = 0 with probability pi_0, else N(0, s_k^2 sigma^2) with probability
# pi_k) rather than from the compiled code: each coordinate's
# responsibilities from the marginal density of its least-squares estimate
# under each component, the whole p x (K + 1) matrix of them kept, then the
# EM step on pi, the noise variance at its maximiser and the evidence bound
# written out term by term. `order` is 1-based; `start` the posterior
# means the first sweep reads; `null_weight` the exponent of pi_0 in the
# weights' prior, Beta(1 + null_weight, 1) on pi_0 times Dirichlet(1 +
# a/K, ..., 1 + a/K) on the slabs' shares pi_k / (1 - pi_0), a = 1 with
# null_weight and 0 without: the EM step is then its maximiser
# (ref_weights_step()), and the bound carries null_weight * log pi_0 +
# a sum_k log(pi_k / (1 - pi_0)) / K.
ref_adaptive_fit <- function(X, y, grid, pi, sigma2, sweeps, order,
                             n_obs = length(y), start = numeric(ncol(X)),
                             null_weight = 0,
                             shape_weight = ref_shape_weight(null_weight)) {
  p <- ncol(X)
  K <- length(grid)
  d <- colSums(X * X)
  b <- start
  phi <- matrix(0, p, K + 1)
  m <- s2 <- matrix(0, p, K)
  elbo <- numeric(sweeps)
  for (it in seq_len(sweeps)) {
    for (j in order) {
      r <- y - X[, -j, drop = FALSE] %*% b[-j]
      bhat <- sum(X[, j] * r) / d[j]
      dens <- c(pi[1] * dnorm(bhat, 0, sqrt(sigma2 / d[j])),
                pi[-1] * dnorm(bhat, 0, sqrt(sigma2 / d[j] + sigma2 * grid)))
      phi[j, ] <- dens / sum(dens)
      shrink <- grid * d[j] / (1 + grid * d[j])
      m[j, ] <- shrink * bhat
      s2[j, ] <- shrink * sigma2 / d[j]
      b[j] <- sum(phi[j, -1] * m[j, ])
    }
    second <- rowSums(phi[, -1, drop = FALSE] * (m^2 + s2))
    var_b <- second - b^2
    erss <- sum((y - X %*% b)^2) + sum(d * var_b)
    prior_sq <- sum(phi[, -1] * t(t(m^2 + s2) / grid))
    pi <- ref_weights_step(colSums(phi), null_weight, shape_weight)
    sigma2 <- (erss + prior_sq) / (n_obs + sum(phi[, -1]))
    xlogy <- function(a, c) ifelse(a > 0, a * log(c), 0)
    slab_kl <- phi[, -1] * (0.5 * log(s2 / t(t(matrix(sigma2, p, K)) * grid)) +
                              0.5 - t(t(m^2 + s2) / grid) / (2 * sigma2))
    elbo[it] <- -n_obs / 2 * log(2 * base::pi * sigma2) - erss / (2 * sigma2) +
      sum(xlogy(phi, matrix(pi, p, K + 1, byrow = TRUE))) -
      sum(xlogy(phi, phi)) + sum(slab_kl) +
      ref_weights_log_prior(pi, null_weight, shape_weight)
  }
  pip <- 1 - phi[, 1]
  list(b = b, pip = pip, second = second, pi = pi, sigma2 = sigma2,
       elbo = elbo)
}

# The weights' step from the summed responsibilities `r` (spike first),
# the maximiser of sum_k r_k log pi_k + ref_weights_log_prior(pi): with pi =
# (t, (1 - t) q), the objective splits into (r_0 + null_weight) log t +
# sum_{k>0} r_k log(1 - t) and sum_{k>0} (r_k + a/K) log q_k.
ref_weights_step <- function(r, null_weight,
                             shape_weight = ref_shape_weight(null_weight)) {
  t <- (r[1] + null_weight) / (sum(r) + null_weight)
  q <- (r[-1] + shape_weight / (length(r) - 1)) / (sum(r[-1]) + shape_weight)
  c(t, (1 - t) * q)
}
ref_weights_log_prior <- function(pi, null_weight,
                                  shape_weight = ref_shape_weight(null_weight)) {
  shape <- if (shape_weight > 0) {
    shape_weight * mean(log(pi[-1] / (1 - pi[1])))
  } else 0
  null_weight * log(pi[1]) + shape
}
# the pseudo-coefficients over the slabs come with those on the spike
ref_shape_weight <- function(null_weight) if (null_weight > 0) 1 else 0

# The logistic model with the same prior, through the quadratic bound
# log sigmoid(t) >= log sigmoid(xi) + (t - xi) / 2 - lambda(xi) (t^2 - xi^2),
# lambda(xi) = tanh(xi / 2) / (4 xi): column 1 of X (the intercept) under a
# flat prior, the bound's xi set to sqrt(E[(x_i'b)^2]) after every sweep.
ref_logistic_adaptive_fit <- function(X, y, grid, pi, sweeps, order,
                                      start = numeric(ncol(X)),
                                      null_weight = 0) {
  p <- ncol(X)
  K <- length(grid)
  lam <- function(xi) ifelse(xi == 0, 1 / 8, tanh(xi / 2) / (4 * xi))
  lambda <- rep(lam(1), nrow(X))
  b <- start
  v <- numeric(p)
  phi <- matrix(0, p, K + 1)
  m <- s2 <- matrix(0, p, K)
  elbo <- numeric(sweeps)
  for (it in seq_len(sweeps)) {
    for (j in order) {
      eta_j <- X[, -j, drop = FALSE] %*% b[-j]
      d <- 2 * sum(lambda * X[, j]^2)
      xr <- sum((y - 0.5) * X[, j]) - 2 * sum(lambda * X[, j] * eta_j)
      if (j == 1) {
        b[1] <- xr / d
        v[1] <- 1 / d
        next
      }
      bhat <- xr / d
      dens <- c(pi[1] * dnorm(bhat, 0, sqrt(1 / d)),
                pi[-1] * dnorm(bhat, 0, sqrt(1 / d + grid)))
      phi[j, ] <- dens / sum(dens)
      m[j, ] <- xr / (d + 1 / grid)
      s2[j, ] <- 1 / (d + 1 / grid)
      b[j] <- sum(phi[j, -1] * m[j, ])
      v[j] <- sum(phi[j, -1] * (m[j, ]^2 + s2[j, ])) - b[j]^2
    }
    pred <- phi[-1, , drop = FALSE]
    pi <- ref_weights_step(colSums(pred), null_weight)
    eta <- drop(X %*% b)
    xi <- sqrt(eta^2 + drop(X^2 %*% v))
    lambda <- lam(xi)
    xlogy <- function(a, c) ifelse(a > 0, a * log(c), 0)
    q <- p - 1
    slab_kl <- pred[, -1, drop = FALSE] *
      (0.5 * log(s2[-1, , drop = FALSE] / matrix(grid, q, K, byrow = TRUE)) +
         0.5 - (m[-1, , drop = FALSE]^2 + s2[-1, , drop = FALSE]) /
         matrix(2 * grid, q, K, byrow = TRUE))
    elbo[it] <- sum(plogis(xi, log.p = TRUE) - xi / 2 + (y - 0.5) * eta) +
      sum(xlogy(pred, matrix(pi, q, K + 1, byrow = TRUE))) -
      sum(xlogy(pred, pred)) + sum(slab_kl) +
      ref_weights_log_prior(pi, null_weight)
  }
  list(b = b, pip = 1 - phi[, 1], var = v, pi = pi, elbo = elbo)
}

# The exact posterior of the linear adaptive prior at fixed weights `pi`
# (spike first), slab variances `grid` (times sigma2) and noise variance
# sigma2, by enumerating every coefficient's component: per predictor the
# inclusion probability, the mean and the second moment. Small p only
# ((K + 1)^p models).
ref_adaptive_exact <- function(X, y, grid, pi, sigma2) {
  p <- ncol(X)
  K <- length(grid)
  models <- as.matrix(expand.grid(rep(list(0:K), p)))
  logw <- numeric(nrow(models))
  means <- matrix(0, nrow(models), p)
  seconds <- matrix(0, nrow(models), p)
  for (m in seq_len(nrow(models))) {
    comp <- models[m, ]
    s <- which(comp > 0)
    v <- grid[comp[s]] * sigma2
    Xs <- X[, s, drop = FALSE]
    cov_y <- sigma2 * diag(nrow(X)) + Xs %*% (v * t(Xs))
    chol_y <- chol(cov_y)
    z <- backsolve(chol_y, y, transpose = TRUE)
    logw[m] <- sum(log(pi[comp + 1])) - sum(log(diag(chol_y))) - sum(z^2) / 2
    if (length(s)) {
      V <- solve(crossprod(Xs) / sigma2 + diag(1 / v, length(s)))
      b <- drop(V %*% crossprod(Xs, y)) / sigma2
      means[m, s] <- b
      seconds[m, s] <- b^2 + diag(V)
    }
  }
  w <- exp(logw - max(logw))
  w <- w / sum(w)
  list(pip = colSums(w * (models > 0)), mean = colSums(w * means),
       second = colSums(w * seconds))
}

# Gauss-Hermite nodes and weights for the weight exp(-u^2 / 2), by the
# eigen-decomposition of the Jacobi matrix (Golub-Welsch).
gauss_hermite <- function(k) {
  off <- sqrt(seq_len(k - 1))
  J <- matrix(0, k, k)
  J[cbind(1:(k - 1), 2:k)] <- off
  J[cbind(2:k, 1:(k - 1))] <- off
  e <- eigen(J, symmetric = TRUE)
  list(node = e$values, weight = sqrt(2 * base::pi) * e$vectors[1, ]^2)
}

# The exact posterior of the logistic adaptive prior at fixed weights `pi`
# (spike first) and slab variances `grid`, column 1 of X the intercept's
# (flat prior), the rest under the prior: every assignment of the
# predictors to the spike or a slab enumerated, each one's marginal
# likelihood and moments by Gauss-Hermite quadrature (`nodes` per
# dimension) on the axes of its Laplace approximation, which is exact for
# the smooth, nearly Gaussian posteriors of a few coefficients. Per
# predictor: inclusion probability, mean and second moment.
ref_logistic_adaptive_exact <- function(X, y, grid, pi, nodes = 12) {
  p <- ncol(X) - 1
  K <- length(grid)
  sgn <- 2 * y - 1
  gh <- gauss_hermite(nodes)
  models <- as.matrix(expand.grid(rep(list(0:K), p)))
  logw <- numeric(nrow(models))
  means <- matrix(0, nrow(models), p)
  seconds <- matrix(0, nrow(models), p)
  for (m in seq_len(nrow(models))) {
    comp <- models[m, ]
    s <- which(comp > 0)
    Z <- X[, c(1, s + 1), drop = FALSE]
    prec <- c(0, 1 / grid[comp[s]])
    # the log of likelihood times prior at every row of thetas
    log_target <- function(thetas) {
      eta <- tcrossprod(thetas, Z)
      rowSums(-log1p(exp(-sweep(eta, 2, sgn, "*")))) -
        0.5 * drop(thetas^2 %*% prec) - 0.5 * sum(log(2 * base::pi / prec[-1]))
    }
    th <- numeric(ncol(Z))
    for (it in 1:100) {
      pr <- plogis(sgn * drop(Z %*% th))
      g <- drop(crossprod(Z, sgn * (1 - pr))) - prec * th
      H <- crossprod(Z, Z * (pr * (1 - pr))) + diag(prec, length(prec))
      step <- solve(H, g)
      th <- th + step
      if (max(abs(step)) < 1e-12) break
    }
    pr <- plogis(sgn * drop(Z %*% th))
    H <- crossprod(Z, Z * (pr * (1 - pr))) + diag(prec, length(prec))
    L <- t(chol(solve(H)))
    d <- ncol(Z)
    grid_u <- as.matrix(expand.grid(rep(list(gh$node), d)))
    grid_w <- apply(as.matrix(expand.grid(rep(list(gh$weight), d))), 1, prod)
    thetas <- sweep(grid_u %*% t(L), 2, th, "+")
    lf <- log_target(thetas) + rowSums(grid_u^2) / 2 + log(grid_w)
    top <- max(lf)
    f <- exp(lf - top)
    logw[m] <- sum(log(pi[comp + 1])) + top + log(sum(f)) +
      sum(log(diag(L)))
    if (length(s)) {
      f <- f / sum(f)
      means[m, s] <- colSums(f * thetas[, -1, drop = FALSE])
      seconds[m, s] <- colSums(f * thetas[, -1, drop = FALSE]^2)
    }
  }
  w <- exp(logw - max(logw))
  w <- w / sum(w)
  list(pip = colSums(w * (models > 0)), mean = colSums(w * means),
       second = colSums(w * seconds))
}

# The exact inclusion probabilities of the linear adaptive prior, as
# ref_adaptive_exact() but with the coefficients integrated out in the
# p-dimensional form (y ~ N(0, s2 (I + X_S D X_S')) through the Cholesky
# factor of D^{-1} + X_S'X_S), over the spike and the slabs whose weight is
# above `min_weight`: (1 + slabs kept)^p component vectors. Slabs of
# weight below 1e-12 move no probability above 1e-10 here.
ref_adaptive_pip <- function(X, y, grid, pi, sigma2, min_weight = 1e-12) {
  XtX <- crossprod(X)
  Xty <- drop(crossprod(X, y))
  yty <- sum(y^2)
  keep <- which(pi[-1] > min_weight)
  models <- as.matrix(expand.grid(rep(list(c(0, keep)), ncol(X))))
  logw <- apply(models, 1, function(z) {
    s <- which(z > 0)
    lp <- sum(log(pi[z + 1]))
    if (!length(s)) return(lp - 0.5 * yty / sigma2)
    d <- grid[z[s]]
    R <- chol(diag(1 / d, length(s)) + XtX[s, s, drop = FALSE])
    b <- backsolve(R, Xty[s], transpose = TRUE)
    lp - sum(log(diag(R))) - 0.5 * sum(log(d)) -
      0.5 * (yty - sum(b^2)) / sigma2
  })
  w <- exp(logw - max(logw))
  stats::setNames(colSums(w * (models > 0)) / sum(w), colnames(X))
}

# `expr` evaluated with dravik's internal `name` set to `value`.
with_dravik_constant <- function(name, value, expr) {
  ns <- asNamespace("dravik")
  old <- get(name, envir = ns)
  unlockBinding(name, ns)
  assign(name, value, envir = ns)
  on.exit({
    assign(name, old, envir = ns)
    lockBinding(name, ns)
  })
  expr
}
