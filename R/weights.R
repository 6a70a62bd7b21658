# Observation weights of the linear models. A row of weight w counts as w
# copies of it: the weighted fit of whole-number weights is the fit to the
# repeated rows. That holds exactly when the data are centred and scaled
# with weighted means and spreads and each centred row is multiplied by
# sqrt(w): every sum of squares and cross-product the fit reads is then
# that of the repeated rows, and the number of observations is sum(w). A
# row of weight 0 becomes a row of zeros, which the fit cannot see.
# standardise() (fit.R) weighs the design; the response is weighed here.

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
