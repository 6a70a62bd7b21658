# The alpha-remap fit with coef_tol as the front door once ran it from R,
# in runs of 5 sweeps of the compiled model with the multiplier still to
# come extrapolated between runs (the rule AlphaJumps now applies inside
# the compiled loop). `a` is the settings list of _dravik_fit_model.
chunked_alpha_remap <- function(x, y, a, extrapolate_every = 5) {
  histories <- list()
  sweeps <- 0
  damping <- 1
  jumped <- NULL
  repeat {
    run <- a
    run$max_iter <- min(extrapolate_every, a$max_iter - sweeps)
    res <- .Call(dravik:::`_dravik_fit_model`, x, y, run)
    sweeps <- sweeps + res$sweeps
    for (name in names(res$history)) {
      histories[[name]] <- c(histories[[name]], res$history[[name]])
    }
    if (res$converged || sweeps >= a$max_iter) break
    a$mu <- res$mu
    a$omega <- res$omega
    a$tau_b <- res$hyper$tau_b
    a$mu_alpha <- res$hyper$mu_alpha
    alpha <- res$history$alpha
    k <- length(alpha)
    # a jump that did not bring the multiplier nearer 1, from the side it
    # came from, overshot: at full length the jumps would keep the
    # multiplier cycling about its fixed point rather than approaching it,
    # so every overshoot halves the later jumps
    if (!is.null(jumped) && length(alpha) > 0L && alpha[1] > 0 &&
        (sign(log(alpha[1])) != jumped$side ||
         abs(log(alpha[1])) >= jumped$size)) {
      damping <- damping / 2
    }
    jumped <- NULL
    r <- if (k >= 2 && all(alpha[k - 1:0] > 0)) {
      log(alpha[k]) / log(alpha[k - 1])
    } else {
      NA
    }
    if (is.finite(r) && r > 0 && r < 1) {
      rest <- damping * log(alpha[k]) * min(r, 0.99) / (1 - min(r, 0.99))
      a$mu <- a$mu * exp(rest)
      a$tau_b <- a$tau_b / exp(2 * rest)
      a$mu_alpha <- a$mu_alpha - rest
      jumped <- list(side = sign(log(alpha[k])), size = abs(log(alpha[k])))
    }
  }
  res$sweeps <- sweeps
  res$history <- histories[names(res$history)]
  res
}
