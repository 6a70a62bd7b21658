# The lasso the adaptive prior can start from (`start = "lasso"`): a
# coordinate-descent path on the fit's own standardised design, its
# penalty chosen by cross-validation, all in one compiled call
# (src/lasso_path.h). From the lasso's coefficients the adaptive prior
# reaches an optimum that predicts as well as the lasso on dense signals,
# one its sparse start does not reach and whose evidence bound is lower,
# so no choice between starts by the bound would find it.

# Folds of the lasso's cross-validation.
lasso_fold_count <- 10L

# Deterministic folds (R's random numbers are left alone): the rows in the
# order of the response, ties in row order, dealt to the folds in turn,
# so that each fold spans the response's range and, binary, holds its
# share of each outcome.
lasso_folds <- function(y, k = lasso_fold_count) {
  n <- length(y)
  k <- max(1L, min(as.integer(k), n))
  folds <- integer(n)
  folds[order(y, seq_len(n))] <- rep_len(seq_len(k), n)
  folds
}

# The folds walk the penalty path together and stop once the held-out
# loss has stayed above its least value for this many penalties in a row
# (a factor of about 2.5 in the penalty from 100 penalties over 1e-4);
# 0: the whole path. The small penalties cost most and are rarely chosen.
lasso_patience <- 10L

# The penalty path's smallest over its largest, as glmnet's default: the
# path reaches further towards least squares when n > p.
lasso_lambda_ratio <- function(n, p) if (n < p) 0.01 else 1e-4

# The cross-validated lasso (`alpha = 1`; below 1 the elastic net) of `y`
# on the standardised design `scaled` (fit_data()), its intercept
# unpenalised, with the penalty of least held-out loss (squared error,
# or binomial deviance). Returns the path's penalties (those walked), the
# loss's mean and
# standard error over the folds, the chosen penalty's index and its
# coefficients on the standardised predictors (`beta`, the intercept
# column left out) and intercept.
lasso_cv <- function(scaled, y, binomial, folds = lasso_folds(y),
                     alpha = 1, n_lambda = 100L,
                     lambda_ratio = NULL, tol = 1e-7,
                     patience = lasso_patience) {
  p <- length(scaled$center)
  n <- length(y)
  if (is.null(lambda_ratio)) lambda_ratio <- lasso_lambda_ratio(n, p)
  res <- .Call(`_dravik_design_operation`, compiled_design(scaled), "lasso",
               list(y = as.double(y), folds = as.double(folds),
                    binomial = as.double(binomial), alpha = as.double(alpha),
                    first = as.double(scaled$offset),
                    n_lambda = as.double(n_lambda),
                    lambda_ratio = as.double(lambda_ratio),
                    tol = as.double(tol), patience = as.double(patience)))
  res$beta <- res$beta[scaled$offset + seq_len(p)]
  res
}

# The adaptive prior's start: its choices, and the start the lasso gives
# (slab means at its coefficients, included where they are not zero),
# on the scale first_start() hands the compiled fit.
adaptive_starts <- c("sparse", "lasso")

start_setting <- function(value, name, call) {
  check_choice(value, name, adaptive_starts, call = call)
}

lasso_start <- function(settings, scaled, y, binomial) {
  if (!identical(settings$start, "lasso")) return(settings)
  b <- lasso_cv(scaled, y, binomial)$beta
  settings$start_mean <- b
  settings$init_inclusion <- as.numeric(b != 0)
  settings
}

# The lasso reads the design's rows as they are: observation weights
# (binomial counts included) and covariates have no lasso of their own.
check_start <- function(settings, weights, covariates, call) {
  if (!identical(settings$start, "lasso")) return(invisible())
  if (!is.null(weights) || !is.null(covariates)) {
    dravik_abort(sprintf(paste0(
      "`start` must be \"sparse\" with %s: the lasso start reads every row ",
      "as it is, not \"lasso\"."),
      if (!is.null(weights)) {
        "`weights` (or binomial counts)"
      } else {
        "`covariates`"
      }),
      call = call, class = "dravik_error_argument")
  }
}
