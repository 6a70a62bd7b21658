# The workhorse behind dravik(): standardise, call the compiled model,
# and carry its posterior back to the scale of the data.

# Centres every column and, if asked, scales it to unit variance (divisor
# n, as glmnet does). A constant column keeps scale 1 and becomes all zero,
# so it can never explain anything. With `intercept`, column 1 of the
# result is a column of ones, as the logistic model wants it.
standardise <- function(x, standardize, intercept = FALSE) {
  n <- nrow(x)
  p <- ncol(x)
  center <- colMeans(x)
  scale <- rep(1, p)
  offset <- as.integer(intercept)
  xtx <- numeric(p)
  design <- matrix(1, n, p + offset)
  for (j in seq_len(p)) {
    col <- x[, j] - center[j]
    spread <- sqrt(sum(col * col) / n)
    if (spread <= sqrt(.Machine$double.eps) * abs(center[j]) ||
        spread == 0) {
      col[] <- 0
    } else if (standardize) {
      scale[j] <- spread
      col <- col / spread
    }
    xtx[j] <- sum(col * col)
    design[, j + offset] <- col
  }
  list(x = design, center = center, scale = scale, xtx = xtx,
       offset = offset)
}

# 1-based visiting order of the predictors.
resolve_update_order <- function(order, scaled, y) {
  p <- length(scaled$scale)
  if (!is.character(order)) return(order)
  switch(order,
    natural = seq_len(p),
    random = sample.int(p),
    marginal = {
      # strongest marginal association first; all-zero columns last
      xty <- drop(crossprod(scaled$x, y - mean(y)))[seq_len(p) + scaled$offset]
      norm <- sqrt(scaled$xtx)
      order(abs(xty) / ifelse(norm > 0, norm, 1), decreasing = TRUE)
    }
  )
}

# Calls the compiled model on the standardised data. `scaled` is the result
# of standardise(); for the logistic model it already holds the intercept
# column, which is visited first and held in the model.
run_model <- function(model, scaled, y, s) {
  mu <- s$init_mean * scaled$scale
  order0 <- as.double(s$update_order - 1L)
  switch(model$name,
    linear_alpha_remap = .Call(
      `_dravik_fit_linear_alpha_remap`, scaled$x, y - mean(y), mu,
      s$init_inclusion, s$c_pi, s$d_pi, s$alpha_mean, s$alpha_precision,
      s$slab_precision, s$noise_precision, order0, s$max_iter, s$tol
    ),
    linear_gamma_hierarchy = .Call(
      `_dravik_fit_linear_gamma_hierarchy`, scaled$x, y - mean(y), mu,
      s$init_inclusion, s$c_pi, s$d_pi, s$gamma_shape, s$gamma_rate,
      s$noise_precision, order0, s$max_iter, s$tol
    ),
    logistic_alpha_remap = .Call(
      `_dravik_fit_logistic_alpha_remap`, scaled$x, y,
      c(stats::qlogis(mean(y)), mu), c(1, s$init_inclusion), s$c_pi, s$d_pi,
      c(0, order0 + 1), s$alpha_mean, s$alpha_precision, s$slab_precision,
      s$max_iter, s$tol
    )
  )
}

# Slab standard deviations of the linear alpha-remap fit, which the compiled
# list does not carry. The last sweep set sigma = 1/sqrt((xtx + tau_b) tau_e)
# with the tau_b of that sweep, then the remap scaled it by |alpha| and
# divided tau_b by alpha^2. alpha^2 of the last sweep is the last history
# entry, or, when the converging sweep's entry was cut, what the returned
# tau_b says: tau_b(start) / prod(alpha^2) over every sweep.
alpha_remap_sigma <- function(raw, xtx, tau_b_start, tau_e) {
  alphas <- raw$alpha_vec
  alpha_sq <- if (raw$converged) {
    exp(log(tau_b_start) - log(raw$tau_b) - sum(log(alphas * alphas)))
  } else {
    alphas[length(alphas)]^2
  }
  sqrt(alpha_sq / ((xtx + raw$tau_b * alpha_sq) * tau_e))
}

# Posterior mean and sd of every coefficient on the scale of the data, the
# intercept, and the per-sweep traces.
posterior <- function(model, raw, scaled, y, s) {
  mu <- drop(raw$mu)
  omega <- drop(raw$omega)
  sigma <- switch(model$name,
    linear_alpha_remap = alpha_remap_sigma(
      raw, scaled$xtx, s$slab_precision, s$noise_precision
    ),
    drop(raw$sigma)
  )
  logistic <- model$family == "binomial"
  sweeps <- if (raw$converged) raw$iterations + 1 else raw$iterations
  if (logistic) {
    b0 <- mu[1]
    mu <- mu[-1]
    omega <- omega[-1]
    sigma <- sigma[-1]
  } else {
    b0 <- mean(y)
  }
  mean_std <- omega * mu
  var_std <- omega * (mu * mu * (1 - omega) + sigma * sigma)
  beta <- mean_std / scaled$scale
  list(
    intercept = b0 - sum(scaled$center * beta),
    beta = beta,
    sd = sqrt(var_std) / scaled$scale,
    pip = omega,
    sweeps = sweeps,
    criterion = if (logistic) {
      if (sweeps > 0) raw$convg_crit_vec[sweeps] else NA_real_
    } else {
      raw$convergence_criterion
    },
    history = switch(model$name,
      linear_alpha_remap = list(alpha = raw$alpha_vec),
      linear_gamma_hierarchy = list(slab_precision = raw$tau_b_vec),
      logistic_alpha_remap = list(
        criterion = raw$convg_crit_vec[seq_len(sweeps)],
        alpha = raw$alpha_vec[seq_len(sweeps)]
      )
    )
  )
}

# Everything dravik() does once the inputs are checked.
dravik_fit <- function(x, response, model, s, standardize, call) {
  y <- response$y
  scaled <- standardise(x, standardize,
                        intercept = model$family == "binomial")
  s$update_order <- resolve_update_order(s$update_order, scaled, y)
  raw <- run_model(model, scaled, y, s)
  post <- posterior(model, raw, scaled, y, s)
  names <- predictor_names(x)
  eta <- drop(x %*% post$beta) + post$intercept
  fit <- structure(list(
    coefficients = stats::setNames(c(post$intercept, post$beta),
                                   c("(Intercept)", names)),
    sd = stats::setNames(post$sd, names),
    pip = stats::setNames(post$pip, names),
    linear.predictors = eta,
    fitted.values = if (model$family == "binomial") stats::plogis(eta) else eta,
    y = y,
    levels = response$levels,
    family = model$family,
    hierarchy = if (model$family == "gaussian") model$hierarchy,
    model = model$name,
    standardize = standardize,
    center = scaled$center,
    scale = scaled$scale,
    settings = s,
    converged = raw$converged,
    sweeps = post$sweeps,
    criterion = post$criterion,
    history = post$history,
    raw = raw,
    call = call
  ), class = "dravik")
  if (!raw$converged) warn_not_converged(fit, call)
  fit
}

warn_not_converged <- function(fit, call) {
  cond <- structure(
    class = c("dravik_warning_convergence", "warning", "condition"),
    list(
      message = sprintf(paste0(
        "The fit did not converge in %d sweeps (last entropy change %s, ",
        "`tol` %s); raise `max_iter` or `tol`, or check the priors."),
        as.integer(fit$sweeps), format(fit$criterion, digits = 3),
        format(fit$settings$tol)),
      call = call
    )
  )
  warning(cond)
}
