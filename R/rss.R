#' Fine-mapping from summary statistics
#'
#' Fits the linear models of [dravik()] without the individual data: from
#' the z-scores of a genome-wide association study with the LD (correlation)
#' matrix `R` of the variants of a locus, or from the sufficient statistics
#' `XtX`, `Xty`, `yty` of centred data. The sweeps are those of `dravik()`:
#' they read each predictor only through `x_j'y - (X'X w)_j`, which the
#' summary statistics give at O(p) per coordinate for any n, so a sweep
#' costs O(p^2) on a dense `R` and nothing grows with the number of people.
#' The defaults, the refits, the averaging options, the shared inclusion and
#' the credible sets are those of `dravik()`.
#'
#' @section What is fitted:
#' * `XtX`, `Xty`, `yty`, `n`: the statistics of the centred data (`XtX =
#'   crossprod(scale(x, scale = FALSE))`, `Xty` and `yty` likewise, `n` the
#'   number of rows). The fit is then `dravik(x, y)` on those data: the same
#'   standardisation, priors, refits and sets, up to rounding.
#' * `z`, `R`, `n`: each z-score is read as the t-statistic of the marginal
#'   regression of a standardised trait on one variant, whose correlation
#'   with the trait is `z / sqrt(n - 2 + z^2)` (the adjustment that
#'   susieR's `susie_rss()` makes as `z sqrt((n - 1) / (n - 2 + z^2))`):
#'   then `XtX = (n - 1) R`, `Xty = sqrt(n - 1) z~`, `yty = n - 1` are
#'   exactly the statistics of the data whenever `R` is their in-sample
#'   correlation matrix, and large z-scores are not overstated. Without the
#'   adjustment (`z / sqrt(n)`) a variant explaining a tenth of the variance
#'   would be read as explaining 11%. Coefficients are on the standardised
#'   scale (trait standard deviations per standard deviation of the variant).
#' * `z`, `R` without `n`: the limit of a study so large that every variant
#'   explains a negligible share of the variance, the model `z ~ N(R b, R)`
#'   with b on the z scale and residual variance 1 that the field fits
#'   (`susie_rss()` without `n`); coefficients are on the z scale (the
#'   z-score a variant would have alone). Inclusion probabilities then
#'   ignore how much of the variance the locus explains, so give `n`
#'   whenever it is known, even roughly.
#'
#' @section LD from another sample:
#' An `R` from a reference panel is not the correlation matrix of the study:
#' its z-scores may be impossible under it, and an allele coded the other
#' way round in one of the two flips the sign of a z-score. `lambda`
#' regularises the matrix as `(R + lambda I) / (1 + lambda)`, and
#' [rss_consistency()] flags the variants whose z-score disagrees with what
#' `R` and the other z-scores predict (run it before fitting: it costs an
#' eigendecomposition of `R`, more than the fit itself).
#'
#' @param z z-scores of the variants (a numeric vector; its names name the
#'   variables, and where `R` has column names too, the two must agree
#'   entry by entry, else the call is refused). The same holds for `Xty`
#'   and the column names of `XtX`.
#' @param R Their LD matrix, a correlation matrix: a numeric matrix, a
#'   symmetric `Matrix` (dense, or sparse where most pairs are unlinked),
#'   or, for a large locus, a file-backed matrix of doubles (bigstatsr
#'   `FBM`), whose backing file is mapped read-only and never read whole
#'   into memory (its entries and diagonal are checked in one pass, its
#'   symmetry and definiteness are not).
#' @param n Sample size of the study, a whole number >= 3; for `z` it may be
#'   left out (see "What is fitted").
#' @param XtX,Xty,yty Sufficient statistics of centred data: `X'X` (a
#'   matrix as `R`), `X'y` (named as `z`) and `y'y`.
#' @param lambda Ridge on the correlation matrix, `(R + lambda I) / (1 +
#'   lambda)`, a number >= 0 (default 0).
#' @param check_R Check that the matrix is positive semi-definite (to
#'   rounding), which costs one Cholesky factorisation (default `TRUE`).
#' @param hierarchy `"alpha_remap"` (default) or `"gamma"`, as in
#'   [dravik()]; the adaptive prior has no summary-statistics form yet.
#' @param family Only `"gaussian"`: the logistic model has no form in
#'   summary statistics (its likelihood needs every observation).
#' @inheritParams dravik
#' @return An object of class `c("dravik_rss", "dravik")`: `pip`, `sets`
#'   (purity from `R`), `coefficients` (intercept `NA`: centred statistics
#'   carry no mean), `sd`, `settings`, the convergence fields and
#'   `summary_statistics` (the form, `n`, `lambda`). print(),
#'   summary(), plot(), coef(), confint(), logLik() and tidy() work as for
#'   dravik(); predict(), fitted(), residuals() and augment() need the
#'   individual data and say so.
#' @seealso [dravik()], [rss_consistency()].
#' @export
#' @examples
#' # A locus of 40 correlated variants, two causal
#' set.seed(1)
#' n <- 500
#' x <- matrix(rnorm(n * 40), n) %*% chol(0.6^abs(outer(1:40, 1:40, "-")))
#' colnames(x) <- paste0("rs", 1:40)
#' y <- x[, 8] * 0.3 - x[, 25] * 0.25 + rnorm(n)
#' z <- apply(x, 2, function(v) summary(lm(y ~ v))$coefficients[2, 3])
#' fit <- dravik_rss(z, R = cor(x), n = n)
#' fit
#' # the same data in full
#' dravik(x, y)$sets[[1]]$variables
#' # from sufficient statistics: dravik(x, y) itself
#' xc <- scale(x, scale = FALSE)
#' yc <- y - mean(y)
#' fit_ss <- dravik_rss(XtX = crossprod(xc), Xty = drop(crossprod(xc, yc)),
#'                      yty = sum(yc^2), n = n)
#' max(abs(fit_ss$pip - dravik(x, y)$pip))
dravik_rss <- function(z = NULL, R = NULL, n = NULL, XtX = NULL, Xty = NULL,
                       yty = NULL, lambda = 0, check_R = TRUE,
                       family = "gaussian", hierarchy = "alpha_remap",
                       expected_predictors = NULL, prior_odds = NULL,
                       prior_grid = NULL, random_orders = 0,
                       slab_precision = NULL, alpha_mean = 1,
                       alpha_precision = 1, gamma_shape = NULL,
                       gamma_rate = NULL, noise_precision = NULL,
                       start = NULL,
                       refits = 3, init_mean = 0, init_inclusion = 0.5,
                       update_order = "marginal", max_iter = 1000,
                       tol = 1e-4, coef_tol = NULL, credible_sets = TRUE,
                       coverage = 0.95, min_purity = 0.5, exact = NULL,
                       verbose = FALSE, progress = interactive(), ...) {
  fit_rss(environment(), sys.call())
}

# dravik_rss() once called: checks everything in its frame `env`, fits.
fit_rss <- function(env, call) {
  check_dots_empty(env, call)
  models <- model_registry()
  family <- family_name(env$family, models, call)
  summarised <- Filter(function(m) m$summary_statistics, models)
  if (!family %in% vapply(summarised, `[[`, "", "family")) {
    dravik_abort(paste0(
      "`family` must be \"gaussian\" for summary statistics: the logistic ",
      "model's likelihood needs every observation, which z-scores and ",
      "X'X do not give; use dravik() with the individual data."),
      call = call, class = "dravik_error_argument")
  }
  model <- dravik_model(env$family, env$hierarchy, call)
  if (!model$summary_statistics) {
    abort_arg("hierarchy", paste0("\"alpha_remap\" or \"gamma\" for summary ",
                                  "statistics (the others read every row)"),
              env$hierarchy, call)
  }
  stats <- rss_statistics(env, call)
  a <- call_arguments(env, dravik_rss)
  args <- a$args
  # dravik()'s default, 1 / var(y), from y'y
  if (is.null(args$noise_precision)) {
    args$noise_precision <- (stats$n - 1) / stats$yty
  }
  s <- dravik_settings(args, a$given, model, list(p = stats$m$p), NULL, call)
  s$prior_arguments$noise_precision <- env$noise_precision
  rss_fit(stats, model, reporting(s, env, call), call)
}

# The fit of checked statistics, as dravik_fit() fits checked data.
rss_fit <- function(stats, model, settings, call) {
  built <- rss_design(stats)
  scaled <- built$design
  scaled_y <- built$response
  settings$tau_e <- settings$noise_precision * scaled_y$scale^2
  varying <- without_constant(scaled, settings, call)
  if (!is.null(varying$keep)) scaled_y$y <- scaled_y$y[varying$keep]
  order <- varying$settings$update_order
  varying$settings$update_order <- if (identical(order, "marginal")) {
    marginal_order(scaled_y$y, varying$scaled$xtx)
  } else {
    resolve_update_order(order, varying$scaled, NULL)
  }
  fitted <- fit_and_share(model, varying, scaled_y, stats$names,
                          stats$m$p)
  result <- fitted$result
  post <- fitted$post
  # with n unknown, coefficients on the z scale
  unit <- if (stats$n_known) 1 else sqrt(stats$n)
  names <- stats$names
  fit <- structure(c(list(
    coefficients = stats::setNames(c(NA_real_, post$beta * unit),
                                   c("(Intercept)", names)),
    sd = stats::setNames(post$sd * unit, names),
    pip = stats::setNames(post$pip, names),
    nobs = if (stats$n_known) stats$n else NA_real_,
    family = model_family(model),
    hierarchy = model$hierarchy,
    model = model$name,
    standardize = TRUE,
    center = numeric(length(names)),
    scale = scaled$scale / unit),
    fit_record(fitted),
    list(summary_statistics = list(form = stats$form, n = stats$n,
                                   n_known = stats$n_known,
                                   lambda = stats$lambda),
         call = call)
  ), class = c("dravik_rss", "dravik"))
  fit$evidence <- fit_evidence(model, varying$scaled, scaled_y, result)
  warn_inconsistent(varying, scaled_y, post, call)
  if (!fit$converged) warn_not_converged(fit, call)
  fit
}

# Statistics of different samples (LD from a panel, an allele flipped) can
# be impossible for any data: the fit then explains "more than all" of the
# variance with large effects of opposite signs on linked variants, which
# no posterior should be trusted for. Said when the fitted share of the
# variance, 1 - ||y - Z b||^2 / y'y at the posterior means, passes 99%.
warn_inconsistent <- function(varying, scaled_y, post, call) {
  d <- varying$scaled
  keep <- if (is.null(varying$keep)) seq_along(post$mean_std) else varying$keep
  b <- post$beta[keep] * d$scale / scaled_y$scale
  share <- sum(b * (2 * scaled_y$y - design_times(d, b))) / d$yty
  if (is.finite(share) && share <= 0.99) return(invisible())
  warning(structure(class = c("dravik_warning_inconsistent", "warning",
                              "condition"), list(message = sprintf(paste0(
    "The fit explains %s of the variance: the z-scores disagree with `R` ",
    "(LD from another sample, or an allele coded the other way round). ",
    "Check them with rss_consistency() and leave out what it flags, or ",
    "raise `lambda`."), if (is.finite(share)) sprintf("%.0f%%", 100 * share)
    else "an impossible share"), call = call)))
}

# The number of observations a fit stands for, as print() and summary()
# state it.
fit_rows <- function(x) {
  if (inherits(x, "dravik_rss")) x$nobs else length(x$y)
}

rows_text <- function(n) {
  if (is.na(n)) "z-scores without n (the large-n limit)" else
    paste(format(n), "observations")
}
