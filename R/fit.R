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

# The response as the linear models see it: centred and scaled to unit
# variance (divisor n), so that no prior depends on the units of y (the
# multiplier's prior precision is compared with sums of squares of the
# fitted predictor). The binomial response is used as it is.
scale_response <- function(y, family) {
  if (family == "binomial") return(list(y = y, center = 0, scale = 1))
  center <- mean(y)
  scale <- sqrt(mean((y - center)^2))
  list(y = (y - center) / scale, center = center, scale = scale)
}

# The data-driven priors of the linear models, on the standardised scale,
# for the settings the caller left NULL.
fill_linear_priors <- function(s, model, scaled, ys) {
  if (model$family != "gaussian") return(s)
  xty <- drop(crossprod(scaled$x, ys$y))
  k <- s$prior_inclusion * length(xty)
  guess <- slab_precision_guess(xty, scaled$xtx, k, s$tau_e)
  if (model$name == "linear_alpha_remap" && is.null(s$slab_precision)) {
    s$slab_precision <- default_slab_precision(guess)
  }
  if (model$name == "linear_gamma_hierarchy") {
    prior <- default_gamma_prior(guess, length(xty))
    if (is.null(s$gamma_shape)) s$gamma_shape <- prior$gamma_shape
    if (is.null(s$gamma_rate)) {
      s$gamma_rate <- prior$gamma_rate * s$gamma_shape / prior$gamma_shape
    }
  }
  s
}

# Calls the compiled model on the standardised data. `scaled` is the result
# of standardise(); for the logistic model it already holds the intercept
# column, which is visited first and held in the model. `ys` is the
# response from scale_response(); `start` the slab means, inclusion
# probabilities and slab precision to start from (standardised scale).
run_model <- function(model, scaled, ys, s, start) {
  order0 <- as.double(s$update_order - 1L)
  y <- ys$y
  switch(model$name,
    linear_alpha_remap = .Call(
      `_dravik_fit_linear_alpha_remap`, scaled$x, y, start$mu, start$omega,
      s$c_pi, s$d_pi, s$alpha_mean, s$alpha_precision, start$tau_b,
      s$tau_e, order0, s$max_iter, s$tol
    ),
    linear_gamma_hierarchy = .Call(
      `_dravik_fit_linear_gamma_hierarchy`, scaled$x, y, start$mu,
      start$omega, s$c_pi, s$d_pi, s$gamma_shape, s$gamma_rate, s$tau_e,
      order0, s$max_iter, s$tol
    ),
    logistic_alpha_remap = {
      run <- function(max_iter, tol) .Call(
        `_dravik_fit_logistic_alpha_remap`, scaled$x, y,
        c(stats::qlogis(mean(y)), start$mu), c(1, start$omega), s$c_pi,
        s$d_pi, c(0, order0 + 1), s$alpha_mean, s$alpha_precision,
        start$tau_b, max_iter, tol
      )
      settle_logistic(run, run(s$max_iter, s$tol), s$max_iter, s$tol)
    }
  )
}

# The start of the first fit, and of each refit: the previous posterior
# with the noise precision re-estimated from its expected residual sum of
# squares, E||y - X b||^2 = ||y - X w||^2 + sum_j ||x_j||^2 var(b_j), and
# the prior odds of inclusion from the Beta posterior that the fit
# reports, (c + sum(pip)) / (d + p - sum(pip)): the prior of `k` expected
# predictors, weighed as p draws, updated by the fit's own count. On the
# designs with 20 to 50 effects, where a prior of 2 holds inclusion back,
# this lowered the held-out error by up to 4% and raised the
# precision-recall area slightly (0.606 to 0.611 on 50 effects); where the
# prior was right it changed little. The alpha-remap slab precision restarts at twice its last value
# for the new noise level: above the answer, where the stopping rule lets
# the fit end early (see default_slab_precision()). In bench/accuracy
# twice took 60 to 100 sweeps; a quarter above was quicker where the answer
# moved little, but the odds update can move it further, and from below a
# refit took up to 700.
first_start <- function(s, scaled, ys) {
  list(mu = s$init_mean * scaled$scale / ys$scale, omega = s$init_inclusion,
       tau_b = s$slab_precision)
}

refit_start <- function(model, raw, scaled, ys, s, tau_b_start) {
  post <- posterior(model, raw, scaled, ys, s, tau_b_start)
  w <- post$mean_std
  resid <- ys$y - drop(scaled$x %*% w)
  rss <- sum(resid * resid) + sum(scaled$xtx * post$var_std)
  tau_e <- length(ys$y) / rss
  tau_b <- if (model$name == "linear_alpha_remap") {
    2 * raw$tau_b * s$tau_e / tau_e
  }
  list(start = list(mu = drop(raw$mu), omega = drop(raw$omega),
                    tau_b = tau_b),
       tau_e = tau_e, c_pi = raw$c_pi_p, d_pi = raw$d_pi_p)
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

# Posterior mean and sd of every coefficient on the scale of the data (and
# on the standardised scale, for a refit), the intercept, and the per-sweep
# traces. `tau_b_start` is the slab precision the fit started from.
posterior <- function(model, raw, scaled, ys, s, tau_b_start = NULL) {
  mu <- drop(raw$mu)
  omega <- drop(raw$omega)
  sigma <- switch(model$name,
    linear_alpha_remap = alpha_remap_sigma(
      raw, scaled$xtx, tau_b_start, s$tau_e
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
    b0 <- ys$center
  }
  mean_std <- omega * mu
  var_std <- omega * (mu * mu * (1 - omega) + sigma * sigma)
  beta <- mean_std * ys$scale / scaled$scale
  list(
    intercept = b0 - sum(scaled$center * beta),
    beta = beta,
    sd = sqrt(var_std) * ys$scale / scaled$scale,
    pip = omega,
    mean_std = mean_std,
    var_std = var_std,
    mu_std = mu,
    sigma_std = sigma,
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

# One prior: the first fit and its refits, each refit starting from the
# last posterior with the noise precision (and, unless the prior is held
# fixed, the prior odds) re-estimated. Returns the last compiled list, its
# posterior, the settings it ended with and the sweeps of every fit.
fit_one_prior <- function(model, scaled, ys, s) {
  s <- fill_linear_priors(s, model, scaled, ys)
  start <- first_start(s, scaled, ys)
  raw <- run_model(model, scaled, ys, s, start)
  refits <- if (model$family == "gaussian") s$refits else 0
  sweeps <- 0
  for (r in seq_len(refits)) {
    sweeps <- sweeps + posterior(model, raw, scaled, ys, s, start$tau_b)$sweeps
    next_fit <- refit_start(model, raw, scaled, ys, s, start$tau_b)
    start <- next_fit$start
    s$tau_e <- next_fit$tau_e
    s$noise_precision <- s$tau_e / ys$scale^2
    if (!isTRUE(s$fixed_prior)) {
      s$c_pi <- next_fit$c_pi
      s$d_pi <- next_fit$d_pi
      s$prior_inclusion <- s$c_pi / (s$c_pi + s$d_pi)
    }
    raw <- run_model(model, scaled, ys, s, start)
  }
  post <- posterior(model, raw, scaled, ys, s, start$tau_b)
  list(raw = raw, post = post, settings = s, start = start,
       total_sweeps = sweeps + post$sweeps, converged = raw$converged)
}

# Everything dravik() does once the inputs are checked: standardise, fit
# (once, or several fits averaged), and carry the posterior back to the
# scale of the data.
dravik_fit <- function(x, response, model, s, standardize, call) {
  y <- response$y
  scaled <- standardise(x, standardize,
                        intercept = model$family == "binomial")
  ys <- scale_response(y, model$family)
  if (model$family == "gaussian") s$tau_e <- s$noise_precision * ys$scale^2
  varying <- without_constant(scaled, s, call)
  s <- varying$settings
  s$update_order <- resolve_update_order(s$update_order, varying$scaled, y)
  result <- if (is.null(s$prior_grid) && s$random_orders == 0) {
    fit_one_prior(model, varying$scaled, ys, s)
  } else {
    fit_averaged(model, varying$scaled, ys, s)
  }
  raw <- result$raw
  post <- with_constant(result$post, varying$keep, ncol(x))
  s <- result$settings
  if (!is.null(varying$keep)) s$update_order <- varying$keep[s$update_order]
  converged <- result$converged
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
    converged = converged,
    sweeps = post$sweeps,
    total_sweeps = result$total_sweeps,
    criterion = post$criterion,
    history = post$history,
    components = result$components,
    raw = raw,
    call = call
  ), class = "dravik")
  fit$evidence <- fit_evidence(model, varying$scaled, ys, result)
  if (!converged) warn_not_converged(fit, call)
  fit
}

warn_not_converged <- function(fit, call) {
  cond <- structure(
    class = c("dravik_warning_convergence", "warning", "condition"),
    list(
      message = if (is.null(fit$components)) {
        sprintf(paste0(
          "The fit did not converge in %d sweeps (last entropy change %s, ",
          "`tol` %s); raise `max_iter` or `tol`, or check the priors."),
          as.integer(fit$sweeps), format(fit$criterion, digits = 3),
          format(fit$settings$tol))
      } else {
        sprintf(paste0(
          "%d of the %d averaged fits did not converge in %d sweeps; ",
          "raise `max_iter` or `tol`, or check the priors."),
          sum(!fit$components$converged), nrow(fit$components),
          as.integer(fit$settings$max_iter))
      },
      call = call
    )
  )
  warning(cond)
}
