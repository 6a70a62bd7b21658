# The logistic model stops when no inclusion probability's entropy moves.
# Once the probabilities saturate at 0 or 1 that happens within a sweep or
# two, while the slab means can still be far from where the sweeps take
# them (slopes well short of the maximum likelihood ones on a strong
# two-predictor design). The front door therefore also asks that the
# expected coefficients stop moving: a fit counts as converged when one
# more sweep changes no expected coefficient (standardised scale, log-odds
# units) by more than `tol` as well.
#
# The compiled model restarts its likelihood bound from scratch on every
# call, so a fit cannot be resumed exactly from the posterior it returns.
# The sweeps are deterministic, though: running the same start for m and
# m + 1 sweeps with a tolerance no sweep can meet gives the state after
# sweep m and the change that sweep m + 1 makes. m doubles until the
# change is within `tol` or `max_iter` is reached. A fit whose
# coefficients were already settled is returned untouched, at the cost of
# one more fit of m + 1 sweeps.

# `run(max_iter, tol)` calls the compiled logistic model from the fit's
# start; `raw` is its result with the caller's settings.
settle_logistic <- function(run, raw, max_iter, tol) {
  if (!raw$converged) return(raw)
  m <- raw$iterations + 1
  before <- raw
  first <- TRUE
  repeat {
    after <- run(m + 1, -1)
    change <- max(abs(expected_coefficients(after) -
                        expected_coefficients(before)))
    crit <- after$convg_crit_vec[m + 1]
    if (change <= tol && crit <= tol) {
      if (first) return(raw)
      return(as_settled(after, m + 1, change, TRUE))
    }
    if (m + 1 >= max_iter) return(as_settled(after, m + 1, change, FALSE))
    first <- FALSE
    m <- min(2 * m, max_iter - 1)
    before <- run(m, -1)
  }
}

expected_coefficients <- function(raw) drop(raw$omega) * drop(raw$mu)

# A run of `sweeps` sweeps reported as the compiled model reports a fit
# that converged at its last sweep (or ran out of sweeps), with the
# coefficient change it ended with.
as_settled <- function(raw, sweeps, change, converged) {
  raw$converged <- converged
  raw$iterations <- if (converged) sweeps - 1 else sweeps
  raw$coefficient_change <- change
  raw
}
