# Does the logistic adaptive prior's evidence prefer the sparse answer?
# Per fold of a binary real response, on the standardised design the
# package fits (intercept b0 ~ N(0, 100) everywhere, so every figure
# carries the same constant and they compare):
#
#   ridge exact     log p(y) of b ~ N(0, s2 I), the exact likelihood: a
#                   Laplace approximation in the space of the linear
#                   predictor (eta ~ N(0, C), C = 100 11' + s2 X X', n
#                   dimensions whatever p), corrected by importance
#                   sampling from it; the best s2 of the fit's grid
#   ridge JJ        the quadratic bound with the full Gaussian posterior,
#                   at its best xi (closed form in n dimensions)
#   ridge JJ fact.  the quadratic bound with the factorised posterior (the
#                   package's kind of fit, weights all on that one slab)
#   sparse JJ fact. the same bound, same code, at the package's fitted
#                   weights (the sparse end)
#   sparse exact    log p(y) of the mixture prior at the package's fitted
#                   weights, exact likelihood: importance sampling over
#                   the inclusions (each predictor in with probability
#                   max(PIP, 1 - spike weight)) and slabs (drawn from the
#                   prior), each pattern's evidence by Laplace in its own
#                   few coefficients. An importance-sampling estimate of a
#                   log evidence falls short of it on average, so this
#                   errs low.
#   sampled ...     the same two at the weights of the package's fit,
#                   sampled through the exact likelihood
#
#   R_LIBS=<dravik>:bench/.peers Rscript bench/adaptive/evidence_logistic.R \
#     SET [FOLDS] [DRAWS]

args <- commandArgs(trailingOnly = TRUE)
name <- args[1]
n_folds <- if (length(args) >= 2) as.integer(args[2]) else 5L
draws <- if (length(args) >= 3) as.integer(args[3]) else 2000L
if (!dir.exists("bench/adaptive")) stop("run from the root of the package")
source("bench/accuracy/realdata.R")
suppressPackageStartupMessages(library(dravik))
v0 <- 100

log_sum_exp <- function(a) {
  m <- max(a)
  m + log(sum(exp(a - m)))
}
log_sigmoid <- function(x) -log1p(exp(-x))
lambda_of <- function(xi) ifelse(xi < 1e-6, 1 / 8, tanh(xi / 2) / (4 * xi))

# log integral of prod sigmoid(s_i eta_i) N(eta; 0, C), s = 2y - 1:
# Laplace in z (eta = L z, C = L L'), then importance sampling from a
# Student t (`df` degrees of freedom) at the mode with the Laplace
# covariance; `ess` the importance weights' effective sample size.
eta_evidence <- function(C, y, is_draws = 2000, df = 5) {
  n <- length(y)
  sgn <- 2 * y - 1
  ev <- eigen(C, symmetric = TRUE)
  keep <- ev$values > 1e-10 * max(ev$values)
  L <- ev$vectors[, keep, drop = FALSE] %*%
    diag(sqrt(ev$values[keep]), sum(keep))
  m <- ncol(L)
  f <- function(z) sum(log_sigmoid(sgn * drop(L %*% z))) - 0.5 * sum(z^2)
  z <- numeric(m)
  for (it in 1:100) {
    eta <- drop(L %*% z)
    pr <- stats::plogis(sgn * eta)
    g <- drop(crossprod(L, sgn * (1 - pr))) - z
    H <- crossprod(L, L * (pr * (1 - pr))) + diag(m)
    step <- solve(H, g)
    z <- z + step
    if (max(abs(step)) < 1e-10) break
  }
  eta <- drop(L %*% z)
  pr <- stats::plogis(sgn * eta)
  H <- crossprod(L, L * (pr * (1 - pr))) + diag(m)
  R <- chol(H)
  laplace <- f(z) - sum(log(diag(R)))
  if (is_draws == 0) return(c(laplace = laplace, exact = NA, ess = NA))
  e <- matrix(stats::rnorm(is_draws * m), is_draws)
  w <- sqrt(df / stats::rchisq(is_draws, df))
  zs <- t(z + backsolve(R, t(e * w)))
  # log target (with the N(0, I) normaliser) minus log proposal
  q_log <- lgamma((df + m) / 2) - lgamma(df / 2) - m / 2 * log(df * base::pi) +
    sum(log(diag(R))) - (df + m) / 2 * log1p(rowSums(e^2) * w^2 / df)
  t_log <- apply(zs, 1, function(zz) {
    sum(log_sigmoid(sgn * drop(L %*% zz)))
  }) - 0.5 * rowSums(zs^2) - m / 2 * log(2 * base::pi)
  lw <- t_log - q_log
  c(laplace = laplace, exact = log_sum_exp(lw) - log(is_draws),
    ess = exp(2 * log_sum_exp(lw) - log_sum_exp(2 * lw)))
}

# The quadratic bound of b ~ N(0, s2 I) with the full Gaussian posterior,
# in n dimensions: sum [log sig(xi) - xi/2 + lambda xi^2] + kappa' S kappa
# / 2 - log |I + 2 Lambda C| / 2, S = (C^-1 + 2 Lambda)^-1, xi^2 = E eta^2.
jj_gaussian <- function(C, y, iters = 200) {
  n <- length(y)
  kappa <- y - 0.5
  xi <- rep(1, n)
  for (it in 1:iters) {
    lam <- lambda_of(xi)
    # S = C - C (C + (2 Lambda)^-1)^-1 C
    M <- C + diag(1 / (2 * lam))
    S <- C - C %*% solve(M, C)
    m <- drop(S %*% kappa)
    new <- sqrt(m^2 + diag(S))
    if (max(abs(new - xi)) < 1e-9) break
    xi <- new
  }
  lam <- lambda_of(xi)
  A <- diag(n) + 2 * lam * C
  sum(log_sigmoid(xi) - xi / 2 + lam * xi^2) +
    0.5 * sum(kappa * drop(S %*% kappa)) -
    0.5 * as.numeric(determinant(A)$modulus)
}

# The quadratic bound with the factorised posterior (spike and slabs per
# coefficient, b0 Gaussian with prior variance v0), by coordinate ascent
# at fixed weights pi over the grid: the package's fit, in plain R.
jj_factorised <- function(xs, y, pi, grid, b0 = 0, mu = NULL, alpha = NULL,
                          sweeps = 300, tol = 1e-6) {
  n <- nrow(xs)
  p <- ncol(xs)
  K <- length(grid)
  kappa <- y - 0.5
  xs2 <- xs^2
  xtk <- drop(crossprod(xs, kappa))
  if (is.null(mu)) mu <- numeric(p)
  if (is.null(alpha)) alpha <- rep(0, p)
  m2 <- alpha * mu^2
  w <- alpha * mu
  phi <- matrix(0, p, K)
  mus <- matrix(0, p, K)
  s2s <- matrix(0, p, K)
  m0 <- b0
  v0q <- 1
  eta <- drop(m0 + xs %*% w)
  xi <- sqrt(eta^2 + drop(xs2 %*% (m2 - w^2)) + v0q)
  lp <- log(pmax(pi, 1e-300))
  old <- -Inf
  for (s in seq_len(sweeps)) {
    lam <- lambda_of(xi)
    # intercept
    prec0 <- 2 * sum(lam) + 1 / v0
    new0 <- (sum(kappa) - 2 * sum(lam * (eta - m0))) / prec0
    eta <- eta + new0 - m0
    m0 <- new0
    v0q <- 1 / prec0
    d <- 2 * drop(crossprod(xs2, lam))
    for (j in seq_len(p)) {
      xj <- xs[, j]
      xr <- xtk[j] - 2 * sum(lam * xj * (eta - xj * w[j]))
      prec <- d[j] + 1 / grid
      lw <- lp[-1] - 0.5 * log1p(d[j] * grid) + 0.5 * xr^2 / prec
      top <- max(lw, lp[1])
      a <- exp(c(lp[1], lw) - top)
      a <- a / sum(a)
      alpha[j] <- 1 - a[1]
      phi[j, ] <- if (alpha[j] > 0) a[-1] / alpha[j] else rep(1 / K, K)
      mus[j, ] <- xr / prec
      s2s[j, ] <- 1 / prec
      new <- sum(a[-1] * mus[j, ])
      m2[j] <- sum(a[-1] * (mus[j, ]^2 + s2s[j, ]))
      eta <- eta + xj * (new - w[j])
      w[j] <- new
    }
    ee2 <- eta^2 + drop(xs2 %*% (m2 - w^2)) + v0q
    xi <- sqrt(ee2)
    lam <- lambda_of(xi)
    fit <- sum(log_sigmoid(xi) - xi / 2 + kappa * eta)
    # intercept: E log N(b0; 0, v0) + entropy
    b0_term <- -0.5 * log(v0) - (m0^2 + v0q) / (2 * v0) + 0.5 * log(v0q) +
      0.5
    resp <- cbind(1 - alpha, alpha * phi)
    ent <- -sum(ifelse(resp > 0, resp * log(resp), 0))
    cross <- sum(resp %*% ifelse(pi > 0, log(pmax(pi, 1e-300)), 0))
    slab <- sum(alpha * phi * (0.5 * (1 + log(s2s) -
                                        rep(log(grid), each = p)) -
                                 (mus^2 + s2s) / (2 * rep(grid, each = p))))
    elbo <- fit + b0_term + ent + cross + slab
    if (abs(elbo - old) < tol) break
    old <- elbo
  }
  list(elbo = elbo, pips = sum(alpha), sweeps = s)
}

# log p(y) of the mixture prior at weights pi, exact likelihood, by
# importance sampling over inclusion patterns (see the head).
sparse_evidence <- function(xs, y, pi, grid, pip, draws) {
  n <- nrow(xs)
  p <- ncol(xs)
  K <- length(grid)
  sgn <- 2 * y - 1
  q <- pmin(pmax(pip, 1 - pi[1]), 0.999)
  slab_w <- pi[-1] / sum(pi[-1])
  lw <- numeric(draws)
  for (t in seq_len(draws)) {
    g <- which(stats::runif(p) < q)
    k <- sample.int(K, length(g), replace = TRUE, prob = slab_w)
    log_ratio <- sum(log(ifelse(seq_len(p) %in% g, 1 - pi[1], pi[1]))) -
      sum(log(ifelse(seq_len(p) %in% g, q, 1 - q)))
    # Laplace in (b0, b_g) with prior N(0, diag(v0, grid[k]))
    Z <- cbind(1, xs[, g, drop = FALSE])
    pv <- c(v0, grid[k])
    th <- numeric(ncol(Z))
    for (it in 1:100) {
      eta <- drop(Z %*% th)
      pr <- stats::plogis(sgn * eta)
      gr <- drop(crossprod(Z, sgn * (1 - pr))) - th / pv
      H <- crossprod(Z, Z * (pr * (1 - pr))) + diag(1 / pv, length(pv))
      step <- solve(H, gr)
      th <- th + step
      if (max(abs(step)) < 1e-9) break
    }
    eta <- drop(Z %*% th)
    pr <- stats::plogis(sgn * eta)
    H <- crossprod(Z, Z * (pr * (1 - pr))) + diag(1 / pv, length(pv))
    lap <- sum(log_sigmoid(sgn * eta)) - 0.5 * sum(th^2 / pv) -
      0.5 * sum(log(pv)) - 0.5 * as.numeric(determinant(H)$modulus)
    lw[t] <- lap + log_ratio
  }
  c(estimate = log_sum_exp(lw) - log(draws),
    ess = exp(2 * log_sum_exp(lw) - log_sum_exp(2 * lw)))
}

d <- real_datasets()[[name]]()
folds <- make_folds(d$y, "binomial", 5L, d$seed)
rows <- NULL
for (f in seq_len(n_folds)) {
  split <- fold_split(d, folds, f)
  x <- split$x
  y <- split$y
  # the factorised fit alone (the package before its sampler), then the
  # package's fit (sampled through the exact likelihood)
  sweeps <- dravik:::adaptive_sample_sweeps
  utils::assignInNamespace("adaptive_sample_sweeps", function(n, p) 0,
                           "dravik")
  fit <- suppressWarnings(dravik(x, y, family = "binomial",
                                 hierarchy = "adaptive",
                                 credible_sets = FALSE))
  utils::assignInNamespace("adaptive_sample_sweeps", sweeps, "dravik")
  sampled <- suppressWarnings(dravik(x, y, family = "binomial",
                                     hierarchy = "adaptive",
                                     credible_sets = FALSE))
  xs <- sweep(sweep(x, 2, fit$center), 2, fit$scale, "/")
  grid <- fit$raw$grid
  pi <- fit$raw$weights
  XX <- tcrossprod(xs)
  set.seed(f)
  ridge <- t(vapply(grid, function(s2) {
    C <- v0 + s2 * XX
    e <- eta_evidence(C, y, 0)
    c(s2 = s2, laplace = e[["laplace"]], jj = jj_gaussian(C, y))
  }, numeric(3)))
  best <- which.max(ridge[, "laplace"])
  s2 <- grid[best]
  exact <- eta_evidence(v0 + s2 * XX, y, 4000)[["exact"]]
  one <- numeric(length(grid) + 1)
  one[best + 1] <- 1
  ridge_fact <- jj_factorised(xs, y, one, grid, b0 = stats::qlogis(mean(y)))
  sparse_fact <- jj_factorised(xs, y, pi, grid,
                               b0 = stats::qlogis(mean(y)))
  sparse_ex <- sparse_evidence(xs, y, pi, grid, fit$pip, draws)
  pi_s <- sampled$raw$weights
  sampled_fact <- jj_factorised(xs, y, pi_s, grid,
                                b0 = stats::qlogis(mean(y)))
  sampled_ex <- sparse_evidence(xs, y, pi_s, grid, sampled$pip, draws)
  row <- data.frame(data = name, fold = f, spike = pi[1], s2 = s2,
                    ridge_exact = exact,
                    ridge_laplace = ridge[best, "laplace"],
                    ridge_jj = max(ridge[, "jj"]),
                    ridge_jj_fact = ridge_fact$elbo,
                    ridge_fact_pips = ridge_fact$pips,
                    sparse_jj_fact = sparse_fact$elbo,
                    sparse_fact_pips = sparse_fact$pips,
                    sparse_exact = sparse_ex[["estimate"]],
                    sparse_ess = sparse_ex[["ess"]],
                    sampled_spike = pi_s[1],
                    sampled_jj_fact = sampled_fact$elbo,
                    sampled_exact = sampled_ex[["estimate"]],
                    sampled_ess = sampled_ex[["ess"]],
                    elbo_fit = fit$raw$elbo)
  print(row, digits = 5)
  rows <- rbind(rows, row)
}
cols <- c("ridge_exact", "ridge_laplace", "ridge_jj", "ridge_jj_fact",
          "sparse_jj_fact", "sparse_exact", "sampled_jj_fact",
          "sampled_exact")
for (cl in cols) {
  cat(sprintf("%-16s %9.2f\n", cl, mean(rows[[cl]])))
}
dd <- rows$ridge_exact - rows$sparse_exact
cat(sprintf("ridge exact - sparse exact: %+.2f +- %.2f (per fold: %s)\n",
            mean(dd), stats::sd(dd) / sqrt(length(dd)),
            paste(sprintf("%+.1f", dd), collapse = " ")))
dd <- rows$ridge_jj_fact - rows$sparse_jj_fact
cat(sprintf("ridge JJ fact. - sparse JJ fact.: %+.2f +- %.2f\n",
            mean(dd), stats::sd(dd) / sqrt(length(dd))))
