# The model registry and the one result shape every model is read into.

models <- dravik:::model_registry()

test_that("every model is found by its family and hierarchy, and a fit by its name", {
  names <- vapply(models, `[[`, "", "name")
  pairs <- vapply(models, function(m) paste(m$family, m$hierarchy), "")
  expect_false(anyDuplicated(names) > 0)
  expect_false(anyDuplicated(pairs) > 0)
  for (m in models) {
    expect_identical(dravik:::dravik_model(m$family, m$hierarchy, NULL), m)
    expect_identical(dravik:::fit_model(list(model = m$name)), m)
  }
  # every argument a model reads is an argument of dravik()
  expect_true(all(dravik:::model_arguments() %in%
                    names(formals(dravik:::dravik.default))))
})

test_that("each model runs from one named list of settings and reads into one shape", {
  d <- sim_linear(n = 40)
  b <- sim_binary(n = 60)
  own <- list(
    linear_alpha_remap = c("mu_alpha", "tau_alpha", "tau_b", "tau_e"),
    linear_gamma_hierarchy = c("a_prior_tau_b", "b_prior_tau_b", "tau_e"),
    logistic_alpha_remap = c("mu_alpha", "tau_alpha", "tau_b"),
    linear_adaptive = c("tau_e", "observations", "estimate_noise", "grid",
                        "pi", "null_weight", "sample_sweeps", "seed",
                        "sample_estimate", "swap_window",
                        "swap_correlation", "block_correlation",
                        "block_limit"),
    logistic_adaptive = c("grid", "pi", "null_weight", "sample_sweeps",
                          "seed", "sample_estimate")
  )
  histories <- list(
    linear_alpha_remap = c("alpha", "mu_alpha", "W_squared"),
    linear_gamma_hierarchy = "tau_b",
    logistic_alpha_remap = c("alpha", "criterion"),
    # sampled after the factorised fit, whose bound they trace by that name
    linear_adaptive = c("tau_e", "pi_0", "factorised_elbo", "criterion"),
    logistic_adaptive = c("pi_0", "factorised_elbo", "criterion")
  )
  # a hyperparameter every fit of the model reports
  hyper <- list(linear_alpha_remap = "tau_b", linear_gamma_hierarchy = "tau_b",
                logistic_alpha_remap = "tau_b", linear_adaptive = "pi_0",
                logistic_adaptive = "pi_0")
  for (m in models) {
    data <- if (m$family == "binomial") b else d
    s <- dravik(data$x, data$y, family = m$family, hierarchy = m$hierarchy,
                refits = if (m$refits) 0, max_iter = 3, tol = 0,
                coef_tol = FALSE) |>
      suppressWarnings()
    if (m$hierarchy == "adaptive") {
      # the settings of a fit hold its end; run again from its start
      s$settings$prior_inclusion <- with(s$settings, c_pi / (c_pi + d_pi))
      if (m$noise) {
        s$settings$tau_e <- with(data, mean((y - mean(y))^2) / var(y))
      }
    }
    scaled <- dravik:::fit_data(dravik:::design_storage(data$x), m, TRUE)
    ys <- dravik:::scale_response(data$y, m)
    start <- dravik:::first_start(s$settings, scaled, ys)
    st <- dravik:::build_run_args(m, s$settings, start, ys$y)
    expect_named(st, c("model", "mu", "omega", "update_order", "max_iter",
                       "tol", "c_pi", "d_pi", own[[m$name]]))
    expect_identical(st$update_order[1], if (m$intercept_column) 0 else
                       s$settings$update_order[1] - 1)
    # coef_tol, where set, comes last
    settled <- dravik:::build_run_args(
      m, modifyList(s$settings, list(coef_tol = 1e-3)), start, ys$y
    )
    expect_identical(settled, c(st, list(coef_tol = 1e-3)))

    run <- dravik:::run_model(m, scaled, ys, s$settings, start)
    res <- run$res
    expect_named(res, c("mu", "omega", "sigma", "sweeps", "converged",
                        "criterion", "history", "hyper", "omega_old",
                        "prior", if (!is.null(m$bound_passes)) "passes",
                        if (m$likelihood_curvature) "expansion",
                        if (m$sampled) c("sampled_sweeps", "sampled_kept")))
    if (!is.null(m$bound_passes)) {
      # the bound's products, taken by the compiled fit, are those the
      # design's own operations give
      q <- dravik:::q_moments(res$omega, res$mu, res$sigma^2)
      own_passes <- if (m$bound_passes == "times") {
        list(u = dravik:::design_times(scaled, q$mean))
      } else {
        dravik:::design_times_squares(scaled, q$mean, q$var)
      }
      expect_identical(res$passes, own_passes, label = m$name)
    }
    if (m$likelihood_curvature) {
      # so is the likelihood's expansion, at the same fitted predictor
      # (taken by products where R takes it alone, so equal to rounding)
      q <- dravik:::q_moments(res$omega, res$mu, res$sigma^2)
      expect_equal(res$expansion,
                   likelihood_expansion(q, scaled, ys$y),
                   tolerance = 1e-12, label = m$name)
    }
    width <- length(scaled$center) + scaled$offset
    for (v in res[c("mu", "omega", "sigma")]) {
      expect_true(is.double(v) && is.null(dim(v)) && length(v) == width)
    }
    # three sweeps run out: every one counted, the last criterion kept
    expect_identical(res$sweeps, 3)
    expect_false(res$converged)
    expect_true(is.finite(res$criterion))
    expect_named(res$history, histories[[m$name]], ignore.order = TRUE)
    expect_true(hyper[[m$name]] %in% names(res$hyper))
    expect_identical(run$raw, s$raw)
  }
})
