# Plain-R versions of the two linear models, written from their definitions
# rather than from the compiled code, so that tests can compare the compiled
# fits against an independent computation. The signatures mirror the `.Call`
# entry points: `update_order` is 0-based and nothing is validated. The
# result lists have the compiled lists' names, order and shapes. The
# logistic-model helper supplies the shared reference_sigmoid() and
# reference_entropy().

# Squared column norms, with the rescaled recomputation a robust 2-norm
# makes when the plain one is 0, NaN or infinite: the scale is the largest
# non-NaN magnitude (-Inf when there is none, which gives NaN).
ref_gram_diag <- function(X) {
  vapply(seq_len(ncol(X)), function(j) {
    x <- X[, j]
    if (length(x) == 0L) return(0)
    r <- sqrt(sum(x * x))
    if (is.na(r) || r == 0 || is.infinite(r)) {
      m <- max(c(-Inf, abs(x[!is.na(x)])))
      r <- if (m == 0) 0 else m * sqrt(sum((x / m)^2))
    }
    r * r
  }, numeric(1))
}

# Coordinate j of position i of a sweep, with the compiled bounds errors.
ref_coordinate <- function(update_order, i, p) {
  if (i >= length(update_order)) stop("Mat::operator(): index out of bounds")
  j <- update_order[i + 1]
  if (is.na(j) || j < 0 || j >= p) stop("Mat::col(): index out of bounds")
  floor(j) + 1
}

# One closed-form coordinate update shared by both linear models. `state`
# holds mu, omega, sigma, w, Xw, c_pi_p, d_pi_p; returns it updated.
ref_visit <- function(state, j, X, Xty, xtx, c_pi, d_pi, tau_b, tau_e) {
  p <- ncol(X)
  xj <- X[, j]
  state$Xw <- state$Xw - xj * state$w[j]
  s <- 1 / sqrt((xtx[j] + tau_b) * tau_e)
  state$sigma[j] <- s
  v <- (s * s) * tau_e
  state$mu[j] <- (Xty[j] - sum(xj * state$Xw)) * v
  # Same grouping as the compiled code, so saturation cases agree exactly.
  L <- ((log(c_pi) - log(d_pi)) + 0.5) + log(sqrt(tau_e * tau_b) * s)
  z <- ((state$mu[j] / s)^2 * 0.5) + L
  state$omega[j] <- reference_sigmoid(z)
  S <- sum(state$omega)
  state$c_pi_p <- c_pi + S
  state$d_pi_p <- (p + d_pi) - S
  state$w[j] <- state$omega[j] * state$mu[j]
  state$Xw <- xj * state$w[j] + state$Xw
  state
}

ref_start <- function(X, mu, omega, c_pi, d_pi, tau_b, tau_e) {
  xtx <- ref_gram_diag(X)
  w <- omega * mu
  list(mu = mu, omega = omega, sigma = 1 / sqrt((xtx + tau_b) * tau_e),
       w = w, Xw = drop(X %*% w), c_pi_p = c_pi, d_pi_p = d_pi)
}

as_column <- function(x) matrix(x, ncol = 1)

ref_linear_gamma_hierarchy <- function(X, y, mu, omega, c_pi, d_pi,
                                       a_prior_tau_b, b_prior_tau_b, tau_e,
                                       update_order, max_iter, tol) {
  p <- ncol(X)
  Xty <- drop(crossprod(X, y))
  xtx <- ref_gram_diag(X)
  tau_b <- a_prior_tau_b / b_prior_tau_b
  a_post <- p * 0.5 + a_prior_tau_b
  b_post <- b_prior_tau_b
  st <- ref_start(X, mu, omega, c_pi, d_pi, tau_b, tau_e)
  H_old <- reference_entropy(omega)
  tau_b_vec <- numeric(0)
  converged <- FALSE
  iterations <- 0
  criterion <- -999
  while (iterations < max_iter) {
    for (i in seq_len(p) - 1) {
      j <- ref_coordinate(update_order, i, p)
      st <- ref_visit(st, j, X, Xty, xtx, c_pi, d_pi, tau_b, tau_e)
    }
    g <- b_post / ((a_post - 1) * tau_e)
    e <- (st$mu^2 + st$sigma^2) * st$omega + (1 - st$omega) * g
    b_post <- sum(e) * (tau_e * 0.5) + b_prior_tau_b
    tau_b <- a_post / b_post
    tau_b_vec[iterations + 1] <- tau_b
    H_new <- reference_entropy(st$omega)
    criterion <- max(abs(H_new - H_old), 0)
    if (isTRUE(criterion <= tol)) {
      converged <- TRUE
      break
    }
    H_old <- H_new
    iterations <- iterations + 1
  }
  list(
    mu = as_column(st$mu), omega = as_column(st$omega),
    sigma = as_column(st$sigma), tau_b = tau_b,
    tau_b_vec = tau_b_vec[seq_len(iterations)],
    a_posterior_tau_b = a_post, b_posterior_tau_b = b_post,
    c_pi_p = st$c_pi_p, d_pi_p = st$d_pi_p, converged = converged,
    iterations = iterations, convergence_criterion = criterion
  )
}

# `fitted_signal_guard = FALSE` drops the reset of alpha's reference value
# from sweep 100 on; tests use it to show that a case exercises the reset.
ref_linear_alpha_remap <- function(X, y, mu, omega, c_pi, d_pi, mu_alpha,
                                   tau_alpha, tau_b, tau_e, update_order,
                                   max_iter, tol,
                                   fitted_signal_guard = TRUE) {
  n <- nrow(X)
  p <- ncol(X)
  Xty <- drop(crossprod(X, y))
  xtx <- ref_gram_diag(X)
  yy_n <- sum(y * y) / n
  st <- ref_start(X, mu, omega, c_pi, d_pi, tau_b, tau_e)
  H_old <- reference_entropy(omega)
  alpha_vec <- mu_alpha_vec <- W_squared_vec <- numeric(0)
  converged <- FALSE
  iterations <- 0
  criterion <- -999
  alpha_prev <- 1
  while (iterations < max_iter) {
    for (i in seq_len(p) - 1) {
      j <- ref_coordinate(update_order, i, p)
      st <- ref_visit(st, j, X, Xty, xtx, c_pi, d_pi, tau_b, tau_e)
    }
    k <- iterations
    beta_var <- st$mu^2 * st$omega * (1 - st$omega) + st$sigma^2 * st$omega
    W_squared <- sum(st$Xw^2 + drop(X^2 %*% beta_var))
    alpha <- (sum(st$Xw * y) + tau_alpha * mu_alpha) / (tau_alpha + W_squared)
    st$mu <- st$mu * alpha
    st$sigma <- st$sigma * abs(alpha)
    tau_b <- tau_b / alpha^2
    mu_alpha <- 1 - (alpha - mu_alpha)
    W_squared_vec[k + 1] <- W_squared
    alpha_vec[k + 1] <- alpha
    mu_alpha_vec[k + 1] <- mu_alpha
    st$w <- st$omega * st$mu
    st$Xw <- drop(X %*% st$w)
    guard <- fitted_signal_guard &&
      isTRUE((sum(st$Xw^2) / n) / 10 > yy_n) && k > 99
    alpha_next <- if (guard) 1 else alpha
    H_new <- reference_entropy(st$omega)
    criterion <- max(abs(H_new - H_old), 0)
    D <- alpha - alpha_prev
    if (isTRUE(criterion <= tol) && is.finite(D) && D <= 0) {
      converged <- TRUE
      break
    }
    H_old <- H_new
    iterations <- k + 1
    alpha_prev <- alpha_next
  }
  kept <- seq_len(iterations)
  list(
    mu = as_column(st$mu), omega = as_column(st$omega),
    alpha_vec = alpha_vec[kept], mu_alpha_vec = mu_alpha_vec[kept],
    W_squared_vec = W_squared_vec[kept], tau_alpha = tau_alpha,
    tau_b = tau_b, c_pi_p = st$c_pi_p, d_pi_p = st$d_pi_p,
    converged = converged, iterations = iterations,
    convergence_criterion = criterion
  )
}
