# A plain-R version of the compiled logistic fit with the alpha remap, step by
# step and with no shortcuts, to check the compiled results against. The
# arguments are those of `_dravik_fit_logistic_alpha_remap`, in the same
# positions (0-based `update_order`); sizes are assumed to fit.

# Binary entropy in bits, zero outside the open interval where it is counted.
reference_entropy <- function(p) {
  h <- numeric(length(p))
  inside <- !is.na(p) & p > 1e-10 & p < 0.9999999999
  v <- p[inside]
  h[inside] <- -(v * log2(v) + (1 - v) * log2(1 - v))
  h
}

# Logistic function of one log-odds, saturated to exactly 0 and 1 beyond 32.
reference_sigmoid <- function(x) {
  if (is.na(x)) x else if (x > 32) 1 else if (x < -32) 0 else 1 / (exp(-x) + 1)
}

# Weight of the quadratic bound on the logistic likelihood, tanh(xi/2)/(4 xi),
# taking its limit 1/8 where the expected square of the predictor is 0.
reference_bound_weight <- function(xi) {
  ifelse(xi == 0, 1 / 8, tanh(xi / 2) / (4 * xi))
}

reference_logistic_alpha_remap <- function(X, y, mu, omega, c_pi, d_pi,
                                           update_order, mu_alpha, tau_alpha,
                                           tau_b, max_iter, tol) {
  n <- nrow(X)
  p <- ncol(X)
  mu <- as.double(mu)
  omega <- as.double(omega)
  y <- as.double(y)
  update_order <- as.integer(update_order)

  H_old <- reference_entropy(omega)
  sigma <- omega * 0 + 1
  omega_old <- omega
  w <- omega * mu
  Xw <- drop(X %*% w)
  X2 <- X^2
  Xt_kappa <- drop(crossprod(X, y - 0.5))
  lambda_xi <- reference_bound_weight(rep(1, n))
  # Fixed for the whole fit: later changes of tau_b reach only sigma.
  logit_offset <- log(c_pi) - log(d_pi) + log(tau_b) / 2
  alpha_vec <- numeric(max_iter)
  convg_crit_vec <- numeric(max_iter)
  alpha <- 1
  converged <- FALSE
  iterations <- 0

  while (iterations < max_iter) {
    sweep <- iterations + 1
    sigma <- 1 / sqrt(2 * drop(crossprod(X2, lambda_xi)) + tau_b)
    omega_old <- omega
    for (i in seq_len(p)) {
      j <- update_order[i] + 1
      r <- Xw - X[, j] * w[j]
      mu[j] <- (Xt_kappa[j] - 2 * sum(lambda_xi * X[, j] * r)) * sigma[j]^2
      if (j != 1) {
        z <- (mu[j] / sigma[j])^2 / 2 + log(sigma[j]) + logit_offset
        omega[j] <- reference_sigmoid(z)
      }
      w[j] <- omega[j] * mu[j]
      Xw <- r + X[, j] * w[j]
    }

    # Bound refresh from the posterior as the sweep left it.
    beta_sq_mean <- (mu^2 + sigma^2) * omega
    E_sq <- Xw^2 + drop(X2 %*% beta_sq_mean) - drop(X2 %*% (w * w))
    xi <- sqrt(pmax(E_sq, 0))
    lambda_xi <- reference_bound_weight(xi)

    # Scale fit, then fold alpha into the posterior and the priors.
    beta_var <- mu^2 * omega * (1 - omega) + sigma^2 * omega
    o <- sum((Xw^2 + drop(X2 %*% beta_var)) * lambda_xi)
    alpha <- (sum(Xw * (y - 0.5)) + tau_alpha * mu_alpha) / (2 * o + tau_alpha)
    alpha_vec[sweep] <- alpha
    mu <- mu * alpha
    sigma <- sigma * abs(alpha)
    tau_b <- tau_b / alpha^2
    mu_alpha <- 1 - (alpha - mu_alpha)
    w <- omega * mu
    Xw <- drop(X %*% w)

    H_new <- reference_entropy(omega)
    crit <- if (p == 0) 0 else max(abs(H_new - H_old))
    convg_crit_vec[sweep] <- crit
    if (crit <= tol) {
      converged <- TRUE
      break
    }
    H_old <- H_new
    iterations <- iterations + 1
  }

  column <- function(v) matrix(as.double(v), ncol = 1)
  list(
    mu = column(mu),
    sigma = column(sigma),
    omega = column(omega),
    omega_old = column(omega_old),
    alpha = alpha,
    tau_b = tau_b,
    alpha_vec = column(alpha_vec),
    converged = converged,
    iterations = as.double(iterations),
    convg_crit_vec = column(convg_crit_vec)
  )
}
