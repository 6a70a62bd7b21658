# The methods compared, each with its own defaults, behind one shape: the
# fit's ranking score, its inclusion probabilities (NULL for the lasso),
# its predictions for the held-out rows (means, or probabilities for a
# binary response) and the time of the fit alone.

timed <- function(expr) {
  start <- proc.time()[["elapsed"]]
  value <- expr
  list(value = value, time = proc.time()[["elapsed"]] - start)
}

fit_dravik <- function(hierarchy = "alpha_remap", ...) {
  force(hierarchy)
  extra <- list(...)
  function(dat, family) {
    f <- timed(suppressWarnings(do.call(dravik::dravik, c(
      list(dat$x, dat$y, family = family, hierarchy = hierarchy), extra
    ))))
    fit <- f$value
    list(score = unname(fit$pip), pip = unname(fit$pip),
         pred = stats::predict(fit, dat$x_test, type = "response"),
         time = f$time, converged = fit$converged,
         sets = lapply(fit$sets, `[[`, "index"))
  }
}

# Cross-validated lasso (10 folds); coefficients and predictions at the
# lambda of least cross-validated error, whose ranking keeps more
# predictors apart than the sparser one-standard-error choice.
fit_glmnet <- function(dat, family) {
  f <- timed(glmnet::cv.glmnet(dat$x, dat$y, family = family))
  beta <- as.numeric(stats::coef(f$value, s = "lambda.min"))[-1]
  list(score = abs(beta), pip = NULL,
       pred = drop(stats::predict(f$value, dat$x_test, s = "lambda.min",
                                  type = "response")),
       time = f$time, converged = NA)
}

# Sum of single effects, linear only, with its defaults (L = 10 effects).
fit_susie <- function(dat, family) {
  f <- timed(suppressMessages(suppressWarnings(susieR::susie(dat$x, dat$y))))
  # its reported sets: 95% coverage, purity at least 0.5
  list(score = f$value$pip, pip = f$value$pip,
       pred = drop(stats::predict(f$value, dat$x_test)),
       time = f$time, converged = isTRUE(f$value$converged),
       sets = if (is.null(f$value$sets$cs)) list() else unname(f$value$sets$cs))
}

# Variational spike-and-slab averaged over a grid of prior log-odds, with
# its defaults.
fit_varbvs <- function(dat, family) {
  f <- timed(suppressWarnings(
    varbvs::varbvs(dat$x, NULL, dat$y, family = family, verbose = FALSE)
  ))
  type <- if (family == "gaussian") "link" else "response"
  list(score = f$value$pip, pip = f$value$pip,
       pred = drop(stats::predict(f$value, dat$x_test, type = type)),
       time = f$time, converged = NA)
}

# Which methods fit which family. The dravik entries use the front door's
# defaults; options under study are added by the tuning script.
method_table <- function(family) {
  if (family == "gaussian") {
    list(`dravik alpha_remap` = fit_dravik("alpha_remap"),
         `dravik gamma` = fit_dravik("gamma"),
         # the prior offered for prediction
         `dravik adaptive` = fit_dravik("adaptive"),
         # the factorised posterior alone, as before the credible sets
         `dravik gamma factorised` = fit_dravik("gamma",
                                                credible_sets = FALSE),
         # the offered options, not defaults: averaged over prior sizes,
         # and over 40 extra random visiting orders
         `dravik gamma prior_grid` = fit_dravik("gamma", prior_grid = TRUE),
         `dravik gamma random_orders` = fit_dravik("gamma",
                                                   random_orders = 40),
         glmnet = fit_glmnet, susieR = fit_susie, varbvs = fit_varbvs)
  } else {
    list(`dravik binomial` = fit_dravik(),
         # the factorised posterior alone, without the refit of the odds:
         # the model as it was before either
         `dravik binomial factorised` = fit_dravik(credible_sets = FALSE,
                                                   refits = 0),
         `dravik binomial random_orders` = fit_dravik(random_orders = 40),
         # the prior offered for prediction
         `dravik binomial adaptive` = fit_dravik("adaptive"),
         glmnet = fit_glmnet, varbvs = fit_varbvs)
  }
}
