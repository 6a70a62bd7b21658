#' Do z-scores agree with their LD matrix?
#'
#' Under the model of [dravik_rss()], the z-scores of a locus are jointly
#' Normal with correlation `R`, whatever the effects: each z-score is
#' predicted by the others, `E[z_j | z_-j] = z_j - (S^-1 z)_j / (S^-1)_jj`
#' with variance `1 / (S^-1)_jj`, where `S = (R + lambda I) / (1 + lambda)`.
#' A variant whose z-score lies far from its prediction, in standard
#' deviations, disagrees with its neighbours: most often its allele is coded
#' the other way round in the study and in the LD panel (its z-score's sign
#' is flipped), or its LD in the panel is not its LD in the study. Such
#' variants are better left out of a fit, or their sign checked. A flipped
#' z-score also spoils the predictions of its neighbours, so the worst
#' variant is flagged and left out of the others' predictions, and so on
#' until no residual is beyond the threshold.
#'
#' The ridge `lambda` keeps `S` invertible: an LD matrix of more variants
#' than people is singular. By default it is the value under which the
#' z-scores are most likely, `z ~ N(0, S)` (a panel that matches the study
#' gives a small one), found on the eigenvalues of `R`. The
#' eigendecomposition costs O(p^3), more than a fit.
#'
#' @param z z-scores, as for [dravik_rss()].
#' @param R Their LD matrix, as for [dravik_rss()].
#' @param lambda Ridge, a number >= 0; `NULL` (default) estimates it.
#' @param threshold Standardised residuals beyond this (in absolute value)
#'   are flagged. Default: the two-sided Bonferroni bound at 0.05 for the
#'   p variants, `qnorm(1 - 0.025 / p)` (4.06 for p = 1000).
#' @return A data frame, one row per variant: `variable`, `z`, `expected`
#'   (its conditional expectation given the unflagged others), `residual`
#'   (the standardised difference; for a flagged variant, when it was
#'   flagged) and `flagged`; with attributes `lambda` and `threshold`.
#' @export
#' @examples
#' set.seed(2)
#' n <- 400
#' x <- matrix(rnorm(n * 30), n) %*% chol(0.8^abs(outer(1:30, 1:30, "-")))
#' y <- x[, 10] * 0.4 + rnorm(n)
#' z <- drop(cor(x, y)) * sqrt(n)
#' z[12] <- -z[12]  # variant 12 with its alleles swapped in the study
#' check <- rss_consistency(z, cor(x))
#' check[check$flagged, ]
rss_consistency <- function(z, R, lambda = NULL, threshold = NULL) {
  call <- sys.call()
  m <- ld_storage(R, "R", call)
  names <- names(z)
  z <- check_numeric_vector(z, "z", m$p, call = call)
  d <- check_symmetric(m, "R", length(z), call)
  if (any(bad <- abs(d - 1) > 1e-6)) {
    abort_entry("diag(R)", "be 1 (`R` is a correlation matrix)", d, bad, call)
  }
  p <- length(z)
  names <- agreeing_names(names, m, "z", "R", call)
  if (is.null(names)) names <- paste0("x", seq_len(p))
  threshold <- if (is.null(threshold)) stats::qnorm(1 - 0.025 / p) else
    check_number(threshold, "threshold", 0, TRUE, call = call)
  full <- if (m$kind == "file") {
    matrix(readBin(m$path, "double", p * p), p)
  } else {
    as.matrix(m$matrix)
  }
  e <- eigen(full, symmetric = TRUE)
  values <- pmax(e$values, 0)
  u <- drop(crossprod(e$vectors, z))
  if (is.null(lambda)) {
    # z ~ N(0, S): S has eigenvalues (values + l) / (1 + l)
    minus_loglik <- function(log_l) {
      l <- exp(log_l)
      s <- (values + l) / (1 + l)
      sum(log(s)) + sum(u * u / s)
    }
    lambda <- exp(stats::optimize(minus_loglik, log(c(1e-6, 10)))$minimum)
  } else {
    lambda <- check_number(lambda, "lambda", 0, call = call)
  }
  inv <- (1 + lambda) / pmax(values + lambda, 1e-12)
  # S^-1, and each variant's residual given the others. A flipped z-score
  # also throws off the predictions of its neighbours: the worst variant
  # is flagged and left out of the others' predictions, until none is
  # beyond the threshold. Leaving variant k out takes S^-1 of the rest to
  # P - P[, k] P[k, ] / P[k, k]: kept as S^-1 less the outer products of
  # the columns taken out, so each flag costs O(p) per flag before it.
  P <- e$vectors %*% (inv * t(e$vectors))
  u <- drop(P %*% z)           # (S^-1 z) over the variants still in
  pd <- diag(P)
  taken <- matrix(0, p, 0)
  active <- rep(TRUE, p)
  flagged <- rep(FALSE, p)
  residual <- u / sqrt(pd)
  expected <- z - u / pd
  repeat {
    a <- which(active)
    if (length(a) < 2L) break
    worst <- a[which.max(abs(residual[a]))]
    if (abs(residual[worst]) <= threshold) break
    flagged[worst] <- TRUE
    active[worst] <- FALSE
    column <- P[, worst] - drop(taken %*% taken[worst, ])
    v <- column / sqrt(column[worst])
    u <- u - v * (u[worst] / sqrt(column[worst]))
    pd <- pd - v * v
    taken <- cbind(taken, v)
    rest <- which(active)
    residual[rest] <- u[rest] / sqrt(pd[rest])
    expected[rest] <- z[rest] - u[rest] / pd[rest]
  }
  out <- data.frame(variable = names, z = unname(z), expected = expected,
                    residual = residual, flagged = flagged,
                    stringsAsFactors = FALSE)
  attr(out, "lambda") <- lambda
  attr(out, "threshold") <- threshold
  out
}
