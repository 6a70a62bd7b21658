# The front door's entry point, _dravik_fit_model: one named list of
# settings for every model, one result shape. Without coef_tol its numbers
# are those of the model's own entry point on the same inputs.

fit_model <- function(X, y, settings) {
  .Call("_dravik_fit_model", X, y, settings, PACKAGE = "dravik")
}

# A small problem of each model, as settings for the front door and as the
# model's own entry point call.
model_case <- function(model, max_iter = 200, tol = 1e-6, seed = 1) {
  set.seed(seed)
  n <- 40
  p <- 5
  X <- matrix(rnorm(n * p), n, p)
  beta <- c(1.5, 0, -1, 0, 0)
  common <- list(mu = rnorm(p, sd = 0.1), omega = rep(0.5, p),
                 update_order = c(2, 0, 4, 1, 3), max_iter = max_iter,
                 tol = tol, c_pi = 1, d_pi = 3)
  switch(model,
    linear_alpha_remap = {
      y <- drop(X %*% beta) + rnorm(n)
      s <- c(list(model = model), common,
             list(mu_alpha = 1, tau_alpha = 2, tau_b = 0.5, tau_e = 1))
      part <- list(dravik:::`_dravik_fit_linear_alpha_remap`, X, y, s$mu,
                   s$omega, s$c_pi, s$d_pi, s$mu_alpha, s$tau_alpha, s$tau_b,
                   s$tau_e, s$update_order, s$max_iter, s$tol)
    },
    linear_gamma_hierarchy = {
      y <- drop(X %*% beta) + rnorm(n)
      s <- c(list(model = model), common,
             list(a_prior_tau_b = 2, b_prior_tau_b = 1, tau_e = 1))
      part <- list(dravik:::`_dravik_fit_linear_gamma_hierarchy`, X, y, s$mu,
                   s$omega, s$c_pi, s$d_pi, s$a_prior_tau_b, s$b_prior_tau_b,
                   s$tau_e, s$update_order, s$max_iter, s$tol)
    },
    logistic_alpha_remap = {
      X[, 1] <- 1
      y <- rbinom(n, 1, plogis(drop(X %*% beta)))
      s <- c(list(model = model), common,
             list(mu_alpha = 1, tau_alpha = 1, tau_b = 1))
      s$update_order <- c(0, 2, 4, 1, 3)
      part <- list(dravik:::`_dravik_fit_logistic_alpha_remap`, X, y, s$mu,
                   s$omega, s$c_pi, s$d_pi, s$update_order, s$mu_alpha,
                   s$tau_alpha, s$tau_b, s$max_iter, s$tol)
    }
  )
  list(X = X, y = y, settings = s, part = part)
}

model_names <- c("linear_alpha_remap", "linear_gamma_hierarchy",
                 "logistic_alpha_remap")

# The front door's fit against the model's own list: the same numbers, the
# histories one entry per sweep run (the converging sweep kept).
expect_same_fit <- function(fit, own, model, info) {
  expect_identical(fit$mu, drop(own$mu), info = info)
  expect_identical(fit$omega, drop(own$omega), info = info)
  expect_identical(fit$hyper$tau_b, own$tau_b, info = info)
  expect_identical(fit$sweeps, own$iterations + own$converged, info = info)
  expect_identical(fit$converged, own$converged, info = info)
  kept <- seq_len(own$iterations)
  for (h in fit$history) expect_length(h, fit$sweeps)
  if (model == "logistic_alpha_remap") {
    ran <- seq_len(fit$sweeps)
    expect_identical(fit$sigma, drop(own$sigma), info = info)
    expect_identical(fit$hyper$alpha, own$alpha, info = info)
    expect_identical(fit$history$alpha, own$alpha_vec[ran], info = info)
    expect_identical(fit$history$criterion, own$convg_crit_vec[ran],
                     info = info)
    return(invisible())
  }
  expect_identical(fit$hyper$c_pi_p, own$c_pi_p, info = info)
  expect_identical(fit$hyper$d_pi_p, own$d_pi_p, info = info)
  expect_identical(
    fit$criterion,
    if (fit$sweeps == 0) NA_real_ else own$convergence_criterion, info = info
  )
  if (model == "linear_gamma_hierarchy") {
    expect_identical(fit$sigma, drop(own$sigma), info = info)
    expect_identical(fit$history$tau_b[kept], own$tau_b_vec, info = info)
    expect_identical(fit$hyper$a_posterior_tau_b, own$a_posterior_tau_b,
                     info = info)
    expect_identical(fit$hyper$b_posterior_tau_b, own$b_posterior_tau_b,
                     info = info)
  } else {
    expect_identical(fit$history$alpha[kept], own$alpha_vec, info = info)
    expect_identical(fit$history$mu_alpha[kept], own$mu_alpha_vec,
                     info = info)
    expect_identical(fit$history$W_squared[kept], own$W_squared_vec,
                     info = info)
  }
}

test_that("without coef_tol every model's numbers are its own entry point's", {
  # converged, stopped by max_iter, and no sweep at all
  runs <- list(converged = list(max_iter = 500, tol = 1e-4),
               capped = list(max_iter = 3, tol = -1),
               none = list(max_iter = 0, tol = 1e-4))
  for (model in model_names) {
    for (run in names(runs)) {
      case <- do.call(model_case, c(list(model), runs[[run]]))
      fit <- fit_model(case$X, case$y, case$settings)
      own <- do.call(.Call, case$part)
      info <- paste(model, run)
      expect_identical(names(fit), c("mu", "omega", "sigma", "sweeps",
                                     "converged", "criterion", "history",
                                     "hyper"), info = info)
      expect_same_fit(fit, own, model, info)
      if (run == "converged") expect_true(fit$converged, info = info)
    }
  }
})

test_that("the result has one shape: plain vectors, named histories and hyperparameters", {
  histories <- list(
    linear_alpha_remap = c("alpha", "mu_alpha", "W_squared", "criterion"),
    linear_gamma_hierarchy = c("tau_b", "criterion"),
    logistic_alpha_remap = c("alpha", "mu_alpha", "criterion")
  )
  for (model in model_names) {
    case <- model_case(model, max_iter = 4, tol = -1)
    fit <- fit_model(case$X, case$y, case$settings)
    for (v in c("mu", "omega", "sigma")) {
      expect_null(dim(fit[[v]]))
      expect_length(fit[[v]], 5)
    }
    expect_identical(names(fit$history), histories[[model]], info = model)
    expect_true(all(c("tau_b", "c_pi_p", "d_pi_p") %in% names(fit$hyper)),
                info = model)
    expect_true(all(lengths(fit$hyper) == 1), info = model)
    # the last criterion is the last entry of its history
    expect_identical(fit$criterion, fit$history$criterion[4], info = model)
    none <- fit_model(case$X, case$y, modifyList(case$settings,
                                                 list(max_iter = 0)))
    expect_identical(none$criterion, NA_real_, info = model)
    expect_true(all(lengths(none$history) == 0), info = model)
  }
})

test_that("the alpha remap's sigma is the slab sd after the last remap", {
  # The last sweep set sigma = 1/sqrt((xtx + tau_b) tau_e) with that sweep's
  # tau_b; the remap then scaled sigma by |alpha| and divided tau_b by
  # alpha^2. In the final tau_b that is 1/sqrt((xtx / alpha^2 + tau_b) tau_e).
  for (run in list(list(max_iter = 500, tol = 1e-4),
                   list(max_iter = 2, tol = -1))) {
    case <- do.call(model_case, c(list("linear_alpha_remap"), run))
    case$settings$tau_e <- 2.5
    fit <- fit_model(case$X, case$y, case$settings)
    xtx <- colSums(case$X^2)
    alpha <- fit$hyper$alpha
    expect_identical(alpha, fit$history$alpha[fit$sweeps])
    closed <- 1 / sqrt((xtx / alpha^2 + fit$hyper$tau_b) * 2.5)
    expect_equal(fit$sigma, closed, tolerance = 1e-12)
  }
  # no sweep: the starting slab sds
  case <- model_case("linear_alpha_remap", max_iter = 0)
  fit <- fit_model(case$X, case$y, case$settings)
  expect_equal(fit$sigma, 1 / sqrt(colSums(case$X^2) + 0.5),
               tolerance = 1e-12)
})

test_that("the logistic fit's c_pi_p and d_pi_p count the predictors, not the intercept", {
  case <- model_case("logistic_alpha_remap", max_iter = 3, tol = -1)
  fit <- fit_model(case$X, case$y, case$settings)
  pip <- fit$omega[-1]
  expect_equal(fit$hyper$c_pi_p, 1 + sum(pip), tolerance = 1e-12)
  expect_equal(fit$hyper$d_pi_p, 3 + length(pip) - sum(pip),
               tolerance = 1e-12)
})

test_that("settings that are missing, unknown or malformed are refused by name", {
  case <- model_case("linear_gamma_hierarchy")
  s <- case$settings
  bad <- list(
    missing = s[names(s) != "tau_e"],
    unknown = c(s, list(tau_alpha = 1, zeta = 2)),
    twice = c(s, list(tol = 1e-3)),
    no_model = s[names(s) != "model"],
    bad_model = modifyList(s, list(model = "probit")),
    scalar_length = modifyList(s, list(tol = c(1e-4, 1e-5))),
    vector_length = modifyList(s, list(mu = 1:2)),
    not_numeric = modifyList(s, list(c_pi = "1")),
    order_entry = modifyList(s, list(update_order = c(0, 1, 5, 2, 3))),
    max_iter = modifyList(s, list(max_iter = -1)),
    coef_tol = modifyList(s, list(coef_tol = -1)),
    unnamed = unname(s)
  )
  expect_snapshot({
    for (name in names(bad)) {
      err <- tryCatch(fit_model(case$X, case$y, bad[[name]]), error = identity)
      cat(sprintf("%-13s <%s> %s\n", name, class(err)[1],
                  conditionMessage(err)))
    }
  })
  # coef_tol given as NULL is the same as leaving it out
  expect_identical(fit_model(case$X, case$y, c(s, list(coef_tol = NULL))),
                   fit_model(case$X, case$y, s))
})

test_that("with coef_tol a fit stops at the first sweep that meets both rules", {
  # The state after k sweeps does not depend on tol, so fits capped at k
  # sweeps replay the path of the fit that stopped on its own.
  for (model in c("linear_alpha_remap", "linear_gamma_hierarchy")) {
    case <- model_case(model, tol = 1e-3)
    coef_tol <- 1e-6
    fit <- fit_model(case$X, case$y, c(case$settings, coef_tol = coef_tol))
    expect_true(fit$converged, info = model)
    w <- lapply(0:fit$sweeps, function(k) {
      f <- fit_model(case$X, case$y,
                     modifyList(case$settings, list(max_iter = k, tol = -1)))
      f$omega * f$mu
    })
    change <- vapply(seq_len(fit$sweeps),
                     function(k) max(abs(w[[k + 1]] - w[[k]])), 0)
    meets <- fit$history$criterion <= 1e-3 & change <= coef_tol
    expect_identical(which(meets)[1], length(meets), info = model)
    expect_identical(fit$omega * fit$mu, w[[fit$sweeps + 1]], info = model)
  }
})

test_that("coef_tol lets the logistic fit run on after the PIPs settle, to glm()'s answer", {
  # Prior odds that hold every predictor in and a flat slab: the entropy
  # rule stops as soon as the PIPs reach 1, while the coefficients still
  # move. Run on, the bound's posterior mean is the maximum-likelihood fit
  # up to the bound's O(1/n) bias.
  set.seed(3)
  n <- 4000
  x <- matrix(rnorm(n * 2), n)
  y <- rbinom(n, 1, plogis(0.3 + 1.2 * x[, 1] - 0.8 * x[, 2]))
  X <- cbind(1, x)
  s <- list(model = "logistic_alpha_remap", mu = c(qlogis(mean(y)), 0, 0),
            omega = c(1, 0.5, 0.5), update_order = c(0, 1, 2),
            max_iter = 1000, tol = 1e-8, c_pi = 1e6, d_pi = 1,
            mu_alpha = 1, tau_alpha = 1e-6, tau_b = 1e-6)
  mle <- unname(coef(glm(y ~ x, family = binomial)))
  own <- fit_model(X, y, s)
  on <- fit_model(X, y, c(s, coef_tol = 1e-10))
  expect_true(own$converged)
  expect_true(on$converged)
  expect_gt(on$sweeps, own$sweeps)
  expect_gt(max(abs(own$omega * own$mu - mle)), 0.02)
  expect_lt(max(abs(on$omega * on$mu - mle)), 0.005)
})

test_that("an interrupt stops a front-door fit and leaves the settings as they were", {
  skip_on_os("windows")  # the child signals itself with kill -INT
  script <- tempfile(fileext = ".R")
  writeLines(c(
    "library(dravik)",
    "set.seed(1)",
    "X <- matrix(rnorm(200 * 100), 200); y <- rnorm(200)",
    "s <- list(model = 'linear_gamma_hierarchy', mu = rnorm(100),",
    "  omega = runif(100), update_order = 0:99, max_iter = 1e9, tol = -1,",
    "  c_pi = 1, d_pi = 1, a_prior_tau_b = 1, b_prior_tau_b = 1, tau_e = 1)",
    "s0 <- lapply(s[-1], function(v) v + 0L)",
    "system(sprintf('(sleep 0.5; kill -INT %d)', Sys.getpid()), wait = FALSE)",
    "caught <- tryCatch({",
    "  .Call('_dravik_fit_model', X, y, s, PACKAGE = 'dravik'); 'returned'",
    "}, interrupt = function(cnd) 'interrupt')",
    "cat(caught, identical(s[-1], s0), '\\n')"
  ), script)
  out <- suppressWarnings(system2(
    file.path(R.home("bin"), "Rscript"), script, stdout = TRUE, stderr = TRUE,
    env = paste0("R_LIBS=", paste(.libPaths(), collapse = .Platform$path.sep)),
    timeout = 120
  ))
  expect_true(any(out == "interrupt TRUE "), label = paste(out, collapse = "\n"))
})
