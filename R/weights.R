# Observation weights. They are relative: the fit depends on their ratios
# only, as lm()'s coefficients and glmnet's fits do, so they are scaled to
# mean 1 (normalise_weights()), and the data then stand for as many
# observations as there are rows. A row of weight w then counts as w copies
# of it: the weighted fit of whole-number weights of mean 1 is the fit to
# the repeated rows. Binomial counts (cbind(successes,
# failures), or proportions with the numbers of trials as weights) are
# counts, not relative weights: a row of m trials counts as m rows, so that
# the fit is that of the expanded 0/1 data (binomial_counts()).
# Linear models: that holds exactly when the data are centred and scaled
# with weighted means and spreads and each centred row is multiplied by
# sqrt(w): every sum of squares and cross-product the fit reads is then
# that of the repeated rows, and the number of observations is sum(w). A
# row of weight 0 becomes a row of zeros, which the fit cannot see. The
# compiled sources weigh the rows of the design as they read them; the
# response is weighed here. Logistic model: each row's term of the
# likelihood (and of its bound) counts w times, in the compiled model.

# `weights` checked: NULL when absent or all equal, else finite,
# non-negative and positive for at least 2 rows, one per observation.
# `relative` weights are scaled to mean 1 over all n rows, those of weight 0
# included (normalise_weights()).
check_weights <- function(w, n, call, relative = TRUE) {
  if (is.null(w)) return(NULL)
  if (!is_plain_numeric(w) || !is.null(dim(w)) || length(w) != n) {
    abort_arg("weights", sprintf("a numeric vector of length %d", n), w, call)
  }
  w <- as.double(w)
  if (any(bad <- !is.finite(w) | w < 0)) {
    abort_entry("weights", "be finite and non-negative", w, bad, call)
  }
  if (sum(w > 0) < 2L) {
    dravik_abort("`weights` must be positive for at least 2 rows.",
                 call = call, class = "dravik_error_argument")
  }
  # relative weights are scaled to mean 1, so their scale is free, but
  # their sum must be a finite double
  if (!is.finite(sum(w))) {
    dravik_abort(sprintf(paste0(
      "`weights` must have a finite sum, but they sum to %s; rescale them."),
      format(sum(w))), call = call, class = "dravik_error_argument")
  }
  if (relative) w <- normalise_weights(w)
  if (all(w == 1)) return(NULL)
  w
}

# Weights scaled to mean 1, as glmnet scales them (to sum to the number of
# rows): multiplying every weight by a constant leaves the fit as it is,
# and whole-number weights of mean 1 stand for the repeated rows.
normalise_weights <- function(w) {
  w / mean(w)
}

# A binomial response given as counts: a two-column matrix of successes
# and failures (as glm() takes it), or proportions with the numbers of
# trials as `weights`. Returns the proportions and the weights of the fit,
# the trials times any relative weights, or NULL when `y` holds no counts
# (0/1 outcomes, whose weights are relative). Rows of 0 trials get weight 0.
binomial_counts <- function(y, weights, n, arg, call) {
  if (is.matrix(y) && ncol(y) == 2L && is_plain_numeric(y)) {
    if (nrow(y) != n) {
      abort_arg(arg, sprintf("a two-column matrix of counts with %d rows", n),
                y, call)
    }
    if (any(bad <- !is.finite(y) | y < 0 | y != round(y))) {
      abort_entry(arg, "hold whole non-negative counts of successes and failures",
                  y, bad, call)
    }
    trials <- y[, 1] + y[, 2]
    w <- if (is.null(weights)) trials else trials * normalise_weights(weights)
    return(list(y = ifelse(trials > 0, y[, 1] / pmax(trials, 1), 0),
                weights = as.double(w)))
  }
  if (is.null(weights) || !is_plain_numeric(y) || !is.null(dim(y)) ||
      length(y) != n || anyNA(y) || all(y == 0 | y == 1)) {
    return(NULL)
  }
  if (any(bad <- y < 0 | y > 1)) {
    abort_entry(arg, "hold proportions between 0 and 1", y, bad, call)
  }
  successes <- y * weights
  if (any(bad <- abs(successes - round(successes)) > 1e-7 * pmax(weights, 1))) {
    abort_entry(arg, paste0("hold proportions of whole numbers of trials ",
                            "(`weights`) for a binomial response"),
                y, bad, call)
  }
  list(y = as.double(y), weights = as.double(weights))
}

# The response must still vary among the rows that count: both outcomes
# for a binary one (0/1, or proportions of trials).
check_weighted_response <- function(y, w, model, arg, call) {
  if (is.null(w)) return(invisible())
  kept <- y[w > 0]
  one_class <- if (model$noise) all(kept == kept[1]) else
    all(kept == 0) || all(kept == 1)
  if (one_class) {
    dravik_abort(sprintf(paste0(
      "`weights` must leave %s among the rows of positive weight, but ",
      "every such row has %s = %s."),
      if (model$noise) sprintf("`%s` varying", arg) else "both outcomes",
      arg, format(kept[1])),
      call = call, class = "dravik_error_argument")
  }
  invisible()
}

# scale_response() with weights, for the linear models.
weighted_scale_response <- function(y, w) {
  total <- sum(w)
  center <- sum(w * y) / total
  scale <- sqrt(sum(w * (y - center)^2) / total)
  list(y = sqrt(w) * (y - center) / scale, center = center, scale = scale,
       n = total)
}

# 1 / the variance of the repeated rows, as default_noise_precision() is
# of the rows.
weighted_noise_precision <- function(y, w) {
  total <- sum(w)
  center <- sum(w * y) / total
  (total - 1) / sum(w * (y - center)^2)
}

# The number of observations the fit stands for: sum(w) with weights.
observations <- function(scaled_y) {
  if (is.null(scaled_y$n)) length(scaled_y$y) else scaled_y$n
}

# What the call that reads a design's column moments takes to read the
# weighted ones in the same call: per column, sum_i w_i x_ij and
# sum_i w_i (x_ij - m_j)^2 about the weighted mean m_j = (sum_i w_i x_ij) /
# sum(w), by two passes (the second centred by the kernels themselves, so
# no cancellation between large sums) over the storage as read for the
# fit. NULL without weights.
weighted_moments_args <- function(w) {
  if (is.null(w)) return(NULL)
  w <- as.double(w)
  list(weights = w, total = sum(w))
}
