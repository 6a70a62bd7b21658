# Observation weights. A row of weight w counts as w copies of it: the
# weighted fit of whole-number weights is the fit to the repeated rows.
# Linear models: that holds exactly when the data are centred and scaled
# with weighted means and spreads and each centred row is multiplied by
# sqrt(w): every sum of squares and cross-product the fit reads is then
# that of the repeated rows, and the number of observations is sum(w). A
# row of weight 0 becomes a row of zeros, which the fit cannot see. The
# compiled sources weigh the rows of the design as they read them; the
# response is weighed here. Logistic model: each row's term of the
# likelihood (and of its bound) counts w times, in the compiled model.

# `weights` checked: NULL when absent or all 1, else finite, non-negative
# and positive for at least 2 rows, one per observation.
check_weights <- function(w, n, call) {
  if (is.null(w)) return(NULL)
  if (!is_plain_numeric(w) || !is.null(dim(w)) || length(w) != n) {
    abort_arg("weights", sprintf("a numeric vector of length %d", n), w, call)
  }
  w <- as.double(w)
  if (any(bad <- !is.finite(w) | w < 0)) {
    abort_entry("weights", "be finite and non-negative", w, bad, call)
  }
  if (all(w == 1)) return(NULL)
  if (sum(w > 0) < 2L) {
    dravik_abort("`weights` must be positive for at least 2 rows.",
                 call = call, class = "dravik_error_argument")
  }
  # a weight counts copies of its row: past 2^53 a double no longer counts
  # them one by one, and sums of squares over them overflow
  if (sum(w) > 2^53) {
    dravik_abort(sprintf(paste0(
      "`weights` must sum to at most 2^53 (each counts copies of its row), ",
      "but they sum to %s; rescale them."), format(sum(w), digits = 3)),
      call = call, class = "dravik_error_argument")
  }
  w
}

# The response must still vary among the rows that count: both outcomes
# for a binary one.
check_weighted_response <- function(y, w, model, arg, call) {
  if (is.null(w)) return(invisible())
  kept <- y[w > 0]
  if (all(kept == kept[1])) {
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
