# The workhorse behind dravik(): standardise, call the compiled model,
# and carry its posterior back to the scale of the data.

# The data of a fit from `x` as design_storage() describes it: read in
# place as a design (design_source()), each entry centred and scaled by the
# column kernels as they read it, so no storage is copied or made dense.
# An integer matrix of codes is read as one byte per entry (a quarter of
# its size), which its sweeps read fastest. Observation `weights` give the
# weighted centring and scaling; the linear models read the rows weighted
# (weights.R), the logistic model weighs its likelihood. `covariates`
# (check_covariates()) are taken in as covariates.R describes.
fit_data <- function(x, model, standardize, weights = NULL, covariates = NULL,
                     call = NULL) {
  if (x$kind == "codes" && is.integer(x$x)) x <- byte_codes(x)
  d <- design_source(x, standardize, model$intercept_column, call = call,
                     weights = weights)
  if (!is.null(weights)) {
    if (model$noise) {
      d$row_weights <- as.double(weights)
    } else {
      d$binomial_weights <- as.double(weights)
    }
  }
  if (!is.null(covariates)) {
    d <- covariate_design(d, covariates, weights, model, call)
  }
  d
}

# Integer codes 0 to 255 as a raw matrix of the same values.
byte_codes <- function(x) {
  codes <- as.raw(x$x)
  dim(codes) <- dim(x$x)
  x$x <- codes
  x$table <- as.double(0:255)
  x
}

# 1-based visiting order of the predictors.
resolve_update_order <- function(order, scaled, y, xty = NULL) {
  p <- length(scaled$scale)
  if (!is.character(order)) return(order)
  switch(order,
    natural = seq_len(p),
    random = sample.int(p),
    marginal = marginal_order(
      (if (is.null(xty)) design_crossprod(scaled, y - mean(y)) else xty)[
        seq_len(p) + scaled$offset],
      scaled$xtx)
  )
}

# The linear models' guess of the slab precision and the marginal order
# both start from Z'y: where the response the order reads is y itself (no
# weights, no covariates), its centred product divided by the response's
# scale is the guess's Z'y, so one pass serves both; otherwise (weighted
# rows, covariates projected out) the two products are read in one call.
# Kept in `scaled` with the response it belongs to (linear_slab_guess()
# checks it), and returned for the order.
shared_crossprod <- function(scaled, scaled_y, order_y, order, model,
                             plain) {
  if (!model$noise || !identical(order, "marginal")) {
    return(list(scaled = scaled, xty = NULL))
  }
  if (plain) {
    xty <- design_crossprod(scaled, order_y - mean(order_y))
    zty <- xty / scaled_y$scale
  } else {
    both <- design_crossprods(scaled, cbind(order_y - mean(order_y),
                                            scaled_y$y))
    xty <- both[, 1]
    zty <- both[, 2]
  }
  scaled$response_crossprod <- list(y = scaled_y$y, zty = zty)
  list(scaled = scaled, xty = xty)
}

# Strongest marginal association first (x'y of the standardised columns,
# `xtx` their squared norms); all-zero columns last.
marginal_order <- function(xty, xtx) {
  norm <- sqrt(xtx)
  order(abs(xty) / ifelse(norm > 0, norm, 1), decreasing = TRUE)
}

# The response as the linear models see it: centred and scaled to unit
# variance (divisor n), so that no prior depends on the units of y (the
# multiplier's prior precision is compared with sums of squares of the
# fitted predictor). Other responses are used as they are.
scale_response <- function(y, model) {
  if (!model$noise) return(list(y = y, center = 0, scale = 1))
  center <- mean(y)
  scale <- sqrt(mean((y - center)^2))
  list(y = (y - center) / scale, center = center, scale = scale)
}

# The guess of the slab precision that the linear models' data-driven
# priors start from (see slab_precision_guess()), for the prior of `settings`.
linear_slab_guess <- function(settings, scaled, scaled_y) {
  kept <- scaled$response_crossprod
  xty <- if (!is.null(kept) && identical(kept$y, scaled_y$y) &&
             length(kept$zty) == length(scaled$center) + scaled$offset) {
    kept$zty
  } else {
    design_crossprod(scaled, scaled_y$y)
  }
  k <- settings$prior_inclusion * length(xty)
  slab_precision_guess(xty, scaled$xtx, k, settings$tau_e)
}

# Posterior mean and sd of every coefficient on the scale of the data (and
# on the standardised scale, for a refit), the intercept, and the per-sweep
# traces, from a result read by the model.
posterior <- function(model, res, scaled, scaled_y) {
  mu <- res$mu
  omega <- res$omega
  sigma <- res$sigma
  covariates <- NULL
  if (model$intercept_column) {
    lead <- seq_len(scaled$offset)
    b0 <- mu[1]
    # the covariates' columns (logistic): held, so their means are mu
    if (scaled$offset > 1L) {
      cov <- scaled$covariates
      held <- lead[-1]
      covariates <- list(
        coefficients = stats::setNames(mu[held] / cov$scale, cov$names),
        sd = stats::setNames(sigma[held] / cov$scale, cov$names))
      b0 <- b0 - sum(cov$center * covariates$coefficients)
    }
    mu <- mu[-lead]
    omega <- omega[-lead]
    sigma <- sigma[-lead]
  } else {
    b0 <- scaled_y$center
  }
  mean_std <- omega * mu
  var_std <- omega * (mu * mu * (1 - omega) + sigma * sigma)
  beta <- mean_std * scaled_y$scale / scaled$scale
  list(
    covariates = covariates,
    intercept = b0 - sum(scaled$center * beta),
    beta = beta,
    sd = sqrt(var_std) * scaled_y$scale / scaled$scale,
    pip = omega,
    mean_std = mean_std,
    var_std = var_std,
    sweeps = res$sweeps,
    criterion = res$criterion,
    history = model$history(res$history, res$converged)
  )
}

# Everything dravik() does once the inputs are checked: standardise, fit
# (once, or several fits averaged), and carry the posterior back to the
# scale of the data.
dravik_fit <- function(x, response, model, settings, standardize, call,
                       weights = NULL, covariates = NULL) {
  y <- response$y
  scaled <- fit_data(x, model, standardize, weights, covariates, call)
  if (is.null(weights) || !model$noise) {
    scaled_y <- scale_response(y, model)
    order_y <- y
    # binomial weights: the rows' repeats, about the weighted mean
    if (!is.null(weights)) order_y <- weights * (y - sum(weights * y) / sum(weights))
  } else {
    scaled_y <- weighted_scale_response(y, weights)
    order_y <- scaled_y$y
  }
  if (model$noise && !is.null(covariates)) {
    scaled_y <- project_response(scaled_y, scaled)
    order_y <- scaled_y$y
  }
  if (model$noise && is.null(settings$prior_arguments$noise_precision)) {
    # 1 / the variance the covariates leave, of the (repeated) rows
    if (!is.null(covariates)) {
      rows <- observations(scaled_y)
      settings$noise_precision <- (rows - 1 - ncol(covariates)) /
        (rows * scaled_y$scale^2)
    } else if (!is.null(weights)) {
      settings$noise_precision <- weighted_noise_precision(y, weights)
    }
  }
  if (model$noise) {
    settings$tau_e <- settings$noise_precision * scaled_y$scale^2
  }
  varying <- without_constant(scaled, settings, call)
  inform_constant(x$names, varying$keep)
  shared_zty <- shared_crossprod(varying$scaled, scaled_y, order_y,
                                 varying$settings$update_order, model,
                                 is.null(weights) && is.null(covariates))
  varying$scaled <- shared_zty$scaled
  varying$settings$update_order <- resolve_update_order(
    varying$settings$update_order, varying$scaled, order_y, shared_zty$xty)
  names <- x$names
  fitted <- fit_and_share(model, varying, scaled_y, names, x$p, call)
  result <- fitted$result
  post <- fitted$post
  result$res$passes <- fit_passes(model, varying$scaled, result)
  # the bound's passes are the fitted predictor (and its variance) where
  # the posterior is the fit's own (not moved to the likelihood's
  # curvature) and the design reads x as it is held
  reuse <- !is.null(result$res$passes) && is.null(scaled$row_weights) &&
    !model$likelihood_curvature &&
    is.null(covariates) && is.null(varying$keep) &&
    identical(post[c("intercept", "beta", "sd")],
              result$post[c("intercept", "beta", "sd")])
  family <- model_family(model)
  # a mean that is not the linear predictor itself is averaged over its
  # posterior, whose variance each row's fitted value keeps
  averaged_mean <- !mean_is_linear(family)
  # the intercept's own posterior sd, where it is a column of the model
  intercept_sd <- if (model$intercept_column) drop(result$raw$sigma)[1]
  # the fitted predictor (`u`) and, where the mean is averaged, its
  # variance (`t`) in one pass, or the set step's, taken at the posterior
  # it shared
  from_step <- fitted$shared$passes
  # rows weighted by the linear models' weights are not x's rows; binomial
  # weights leave them as they are
  if (!is.null(scaled$row_weights) || !is.null(covariates)) from_step <- NULL
  pass <- if (reuse || !is.null(from_step)) {
    if (reuse) from_step <- result$res$passes
    list(u = scaled_y$scale * from_step$u + scaled_y$center, t = from_step$t)
  } else if (averaged_mean && is.null(covariates)) {
    fitted_link_pass(scaled, post$intercept, post$beta, intercept_sd,
                     post$sd)
  }
  # the predictors' part on the scale of the data, read from x as it is
  # held (no weights, no covariates)
  plain <- plain_design(scaled)
  xb <- if (is.null(pass)) {
    design_times(plain, c(numeric(plain$offset), post$beta * scaled$scale)) +
      sum(scaled$center * post$beta)
  }
  eta <- if (!is.null(pass)) {
    pass$u
  } else if (is.null(covariates)) {
    xb + post$intercept
  } else {
    covariate_fit <- held_covariate_fit(
      model, scaled$covariates, y, xb, weights,
      if (model$noise) result$settings$tau_e / scaled_y$scale^2)
    post$intercept <- covariate_fit$intercept
    covariate_fit$eta + xb
  }
  names(eta) <- x$rows
  if (averaged_mean) {
    link_variance <- if (!is.null(pass)) {
      pass$t
    } else {
      fitted_link_variance(scaled, intercept_sd, post$sd)
    }
  }
  fit <- structure(c(list(
    coefficients = stats::setNames(c(post$intercept, post$beta),
                                   c("(Intercept)", names)),
    sd = stats::setNames(post$sd, names),
    pip = stats::setNames(post$pip, names),
    linear.predictors = eta,
    fitted.values = model$inverse_link(eta),
    y = y,
    levels = response$levels,
    family = family,
    hierarchy = if (length(family_hierarchies(model$family)) > 1L) {
      model$hierarchy
    },
    model = model$name,
    standardize = standardize,
    center = scaled$center,
    scale = scaled$scale),
    fit_record(fitted),
    list(call = call)
  ), class = "dravik")
  fit$weights <- weights
  if (averaged_mean) {
    fit$link_variance <- link_variance
  }
  if (!is.null(covariates)) {
    fit$covariates <- list(x = covariates,
                           coefficients = covariate_fit$coefficients,
                           sd = covariate_fit$sd,
                           vcov = covariate_fit$vcov,
                           sensitivity = covariate_sensitivity(
                             covariate_fit, scaled$covariates, plain,
                             scaled$scale, scaled$center))
  }
  fit$evidence <- fit_evidence(model, varying$scaled, scaled_y, result)
  fit$sampling <- sampling_record(model, scaled_y, result)
  if (!fit$converged) warn_not_converged(fit, call)
  fit
}

# The products over the standardised design `scaled` that the evidence
# bound of a single fit (`result`) takes from its posterior moments (see
# `bound_passes` in models.R), in one pass; NULL for averaged fits, whose
# components carry their bounds, and for models that need none.
fit_passes <- function(model, scaled, result) {
  if (!is.null(result$components) || is.null(model$bound_passes)) return(NULL)
  res <- result$res
  # taken by the compiled fit already (bound_pass_kind())
  if (!is.null(res$passes)) return(res$passes)
  q <- q_moments(res$omega, res$mu, res$sigma^2)
  if (model$bound_passes == "times") {
    list(u = design_times(scaled, q$mean))
  } else {
    design_times_squares(scaled, q$mean, q$var)
  }
}

# The fit of the columns that vary (`varying`, from without_constant(),
# its visiting order resolved): one prior, or several fits averaged; then
# its inclusion shared among near-copies, and the posterior and sets put
# back over all `p` columns.
fit_and_share <- function(model, varying, scaled_y, names, p, call = NULL,
                          enumerate = TRUE) {
  settings <- varying$settings
  result <- if (is.null(settings$prior_grid) &&
                settings$random_orders == 0) {
    fit_one_prior(model, varying$scaled, scaled_y, settings)
  } else {
    fit_averaged(model, varying$scaled, scaled_y, settings)
  }
  # averaged fits share from their heaviest fit: one mode, whose effects
  # each sit on one predictor, where the average has spread a copy's
  # inclusion too thin to be taken as an effect
  start <- if (is.null(result$heaviest)) result$post else result$heaviest
  # the intercept's own posterior sd, where it is a column of the model:
  # the link variance the step's passes take for the object
  intercept_sd <- if (model$intercept_column) drop(result$raw$sigma)[1]
  exact <- enumerate &&
    use_exact(settings$exact, length(varying$scaled$xtx), call, model)
  if (exact) {
    shared <- exact_posterior(model, varying$scaled, scaled_y, result,
                              result$settings, varying_names(names, varying),
                              intercept_sd)
  } else {
    shared <- share_posterior(model, varying$scaled, scaled_y, start,
                              result$settings, varying_names(names, varying),
                              intercept_sd)
    # a sampled posterior has spread each effect over its near-copies
    # itself: the step's shared posterior, which stands in for that where
    # the fit is factorised, would replace it by an approximation, so the
    # step gives it its sets alone
    if (sampled_sweeps(result$res) > 0) {
      shared$post <- result$post
      shared$passes <- NULL
    } else if (is.null(shared$sets)) {
      shared$post <- result$post
    }
  }
  post <- with_constant(shared$post, varying$keep, p)
  shared$sets <- sets_with_constant(shared$sets, varying$keep)
  if (!is.null(varying$keep)) {
    result$settings$update_order <- varying$keep[result$settings$update_order]
  }
  list(result = result, shared = shared, post = post, exact = exact)
}

# What a fit reports of its run the same way whichever front door made it:
# the settings it ended with, convergence, sweeps, traces, the averaged
# components, the credible sets and the raw compiled result (`fitted` from
# fit_and_share()).
fit_record <- function(fitted) {
  result <- fitted$result
  post <- fitted$post
  list(settings = result$settings, converged = result$converged,
       sweeps = post$sweeps, total_sweeps = result$total_sweeps,
       criterion = post$criterion, history = post$history,
       components = result$components, sets = fitted$shared$sets,
       exact = fitted$exact, raw = result$raw)
}

warn_not_converged <- function(fit, call) {
  cond <- structure(
    class = c("dravik_warning_convergence", "warning", "condition"),
    list(
      message = if (is.null(fit$components) &&
                    !is.null(fit$raw$coefficient_change)) {
        sprintf(paste0(
          "The fit did not converge in %d sweeps: its inclusion ",
          "probabilities settled, but a sweep still moved a coefficient by ",
          "%s (`tol` %s). %s"),
          as.integer(fit$sweeps),
          format(fit$raw$coefficient_change, digits = 3),
          format(fit$settings$tol), convergence_advice(fit))
      } else if (is.null(fit$components)) {
        sprintf(paste0(
          "The fit did not converge in %d sweeps (last entropy change %s, ",
          "`tol` %s). %s"),
          as.integer(fit$sweeps), format(fit$criterion, digits = 3),
          format(fit$settings$tol), convergence_advice(fit))
      } else {
        sprintf(paste0(
          "%d of the %d averaged fits did not converge in %d sweeps. %s"),
          sum(!fit$components$converged), nrow(fit$components),
          as.integer(fit$settings$max_iter), convergence_advice(fit))
      },
      call = call
    )
  )
  warning(cond)
}

# What may help a fit that ran out of sweeps. More sweeps help only a fit
# still settling, not one going round in a cycle, so the advice says which
# to try by what the trace shows rather than promising either.
convergence_advice <- function(fit) {
  gamma <- "gamma" %in% family_hierarchies(stats::family(fit)$family)
  paste0(
    "If plot(fit) shows the trace still settling, raise `max_iter`; if it ",
    "goes round without settling, more sweeps will not help: loosen ",
    "`tol`", if (gamma) {
      ", or try `hierarchy = \"gamma\"`"
    } else "", ".")
}
