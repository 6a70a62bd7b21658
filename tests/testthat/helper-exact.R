# Independent computations for the tests of shared inclusion and credible
# sets: Gaussian marginal likelihoods written out with dense covariances,
# fine for the few rows and columns of a test.

# log N(r; 0, I / tau + v x x') by its Cholesky factor.
log_marginal <- function(r, x, tau, v) {
  n <- length(r)
  sigma <- diag(n) / tau + v * tcrossprod(x)
  ch <- chol(sigma)
  z <- backsolve(ch, r, transpose = TRUE)
  -sum(log(diag(ch))) - sum(z * z) / 2 - n / 2 * log(2 * pi)
}

# The single-effect posterior of residual `r` on the columns of `x` at
# prior variance v, uniform prior over the columns: Bayes factors from
# the marginal likelihoods, posterior of the effect by Normal conjugacy.
plain_single_effect <- function(x, r, tau, v) {
  null <- log_marginal(r, matrix(0, length(r), 1), tau, v)
  lbf <- vapply(seq_len(ncol(x)), function(j) {
    log_marginal(r, x[, j], tau, v) - null
  }, 0)
  bf <- exp(lbf)
  post_var <- 1 / (tau * colSums(x * x) + 1 / v)
  mu <- post_var * tau * drop(crossprod(x, r))
  list(alpha = bf / sum(bf), mu = mu, mu2 = mu^2 + post_var,
       log_bf = log(mean(bf)))
}

# Exact posterior inclusion probabilities of the spike-and-slab linear
# regression y ~ N(X b, I / tau), b_j ~ pi N(0, v) + (1 - pi) delta_0, by
# enumerating all 2^p models.
exact_pip <- function(x, y, tau, v, pi) {
  p <- ncol(x)
  models <- as.matrix(expand.grid(rep(list(0:1), p)))
  logpost <- apply(models, 1, function(m) {
    s <- which(m == 1)
    xs <- if (length(s)) x[, s, drop = FALSE] else matrix(0, nrow(x), 1)
    sigma <- diag(nrow(x)) / tau + v * tcrossprod(xs)
    ch <- chol(sigma)
    z <- backsolve(ch, y, transpose = TRUE)
    -sum(log(diag(ch))) - sum(z * z) / 2 + length(s) * log(pi) +
      (p - length(s)) * log(1 - pi)
  })
  w <- exp(logpost - max(logpost))
  drop(crossprod(models, w / sum(w)))
}

# The exact posterior mean and second moment of every coefficient of the
# same model, by the same enumeration: each model's Normal posterior from
# a dense solve, weighed by its marginal likelihood and prior.
exact_moments <- function(x, y, tau, v, pi) {
  p <- ncol(x)
  models <- as.matrix(expand.grid(rep(list(0:1), p)))
  fits <- lapply(seq_len(nrow(models)), function(m) {
    s <- which(models[m, ] == 1)
    mean <- second <- numeric(p)
    if (length(s)) {
      xs <- x[, s, drop = FALSE]
      cov <- solve(tau * crossprod(xs) + diag(length(s)) / v)
      mean[s] <- tau * cov %*% crossprod(xs, y)
      second[s] <- mean[s]^2 + diag(cov)
    }
    sigma <- diag(nrow(x)) / tau + v * tcrossprod(x[, s, drop = FALSE])
    ch <- chol(sigma)
    z <- backsolve(ch, y, transpose = TRUE)
    list(mean = mean, second = second,
         log = -sum(log(diag(ch))) - sum(z * z) / 2 +
           length(s) * log(pi) + (p - length(s)) * log(1 - pi))
  })
  logs <- vapply(fits, `[[`, 0, "log")
  w <- exp(logs - max(logs))
  w <- w / sum(w)
  by_model <- function(name) {
    matrix(unlist(lapply(fits, `[[`, name)), ncol = p, byrow = TRUE)
  }
  list(mean = colSums(w * by_model("mean")),
       second = colSums(w * by_model("second")), models = models, weight = w)
}

# The logistic spike-and-slab model's posterior inclusion probabilities,
# every model's marginal likelihood by Laplace's method at its posterior
# mode (Newton's method with the slab's Normal prior, intercept flat):
# the model itself, where the fits use a bound on its likelihood.
# log p(y | model), by Laplace, up to a constant shared by all models.
laplace_log_marginal <- function(x, y, v) {
  k <- ncol(x) - 1L
  b <- numeric(ncol(x))
  prior_prec <- c(0, rep(1 / v, k))
  for (it in 1:50) {
    eta <- drop(x %*% b)
    p <- stats::plogis(eta)
    grad <- drop(crossprod(x, y - p)) - prior_prec * b
    hess <- crossprod(x * (p * (1 - p)), x) + diag(prior_prec, ncol(x))
    step <- solve(hess, grad)
    b <- b + step
    if (max(abs(step)) < 1e-10) break
  }
  eta <- drop(x %*% b)
  loglik <- sum(y * eta - log1p(exp(eta)))
  p <- stats::plogis(eta)
  hess <- crossprod(x * (p * (1 - p)), x) + diag(prior_prec, ncol(x))
  loglik - 0.5 * sum(prior_prec * b^2) - k / 2 * log(v) -
    0.5 * as.numeric(determinant(hess)$modulus)
}

laplace_pip <- function(x, y, v, pi) {
  p <- ncol(x)
  models <- as.matrix(expand.grid(rep(list(0:1), p)))
  logpost <- apply(models, 1, function(m) {
    s <- which(m == 1)
    laplace_log_marginal(cbind(1, x[, s, drop = FALSE]), y, v) +
      length(s) * log(pi) + (p - length(s)) * log(1 - pi)
  })
  w <- exp(logpost - max(logpost))
  drop(crossprod(models, w / sum(w)))
}


# The logistic model's bound enumerated as exact_posterior() describes it,
# written out in plain R: from the fit's standardised moments (`held` the
# intercept, `mean`, `var`), xi^2 = E[eta^2], the working response and
# weights, the intercept centred out in the weighted inner product, the
# models enumerated (by the compiled enumeration, checked against plain R
# above), and xi re-read from their posterior, `rounds` times more.
plain_bound_enumeration <- function(z, y, held, mean, var, v, pi,
                                    rounds = 3L) {
  for (round in 0:rounds) {
    eta <- held + drop(z %*% mean)
    xi <- sqrt(eta^2 + drop(z^2 %*% var))
    w <- 2 * ifelse(abs(xi) < 1e-6, 1 / 8, tanh(xi / 2) / (4 * xi))
    r <- (y - 0.5) / w
    zc <- sweep(z, 2, colSums(w * z) / sum(w))
    rc <- r - sum(w * r) / sum(w)
    e <- dravik:::exact_enumeration(crossprod(zc, w * zc),
                                    drop(crossprod(zc, w * rc)), 1, v, pi)
    mean <- e$mean
    var <- pmax(e$second - mean^2, 0)
    held <- sum(w * (r - drop(z %*% mean))) / sum(w)
  }
  list(pip = e$pip, mean = mean, var = var, held = held)
}

# The variance of the linear predictor of every row of a logistic fit:
# the intercept's (of the fit) plus sum_j (x_ij - mean_j)^2 sd_j^2.
plain_link_variance <- function(fit, x) {
  drop(fit$raw$sigma)[1]^2 +
    drop(sweep(x, 2, colMeans(x))^2 %*% fit$sd^2)
}
