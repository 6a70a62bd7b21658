# Summary statistics checked and described for the compiled sweeps. Both
# forms of dravik_rss() become the statistics of centred data:
#   XtX, Xty, yty, n   as given;
#   z, R, n            XtX = (n - 1) R, Xty = sqrt(n - 1) z~, yty = n - 1
#                      (each variable and the response of variance 1), with
#                      z~ = z sqrt((n - 1) / (n - 2 + z^2)): a marginal
#                      t-statistic z with n - 2 degrees of freedom is that
#                      of the correlation z / sqrt(n - 2 + z^2), so these
#                      are exactly the statistics of the data whenever R is
#                      their correlation matrix.
# The fit reads them standardised as dravik() standardises x and y
# (divisor n): G = Z'Z = n C with C the correlation matrix, Z'y = n times
# the marginal correlations, y'y = n. The matrix itself (R or XtX) is never
# rescaled or copied: the sweeps read G_jk = n r_j r_k M_jk with r_j =
# 1 / sqrt(M_jj), and a ridge lambda as (C + lambda I) / (1 + lambda).

# The sample size that stands for "unknown": z then carries the whole
# signal, each variant explaining a negligible share of the variance (the
# limit n -> Inf at fixed z, where z ~ N(R b, R) with b on the z scale).
rss_unknown_n <- 1e8

# The variables' names, from the vector `vec` or else the matrix `mat`.
# Where both name them, the names must agree entry by entry: statistics
# and LD of the same variables listed in two orders would fit each
# statistic against another variable's correlations, and report it under
# the wrong name.
agreeing_names <- function(names, m, vec, mat, call) {
  cols <- if (m$kind == "file") NULL else colnames(m$matrix)
  if (is.null(names)) return(cols)
  if (is.null(cols) || identical(as.character(names), as.character(cols))) {
    return(names)
  }
  i <- which(names != cols | is.na(names) != is.na(cols))[1]
  dravik_abort(sprintf(paste0(
    "`%s` and `%s` must name the same variables in the same order, but ",
    "names(%s)[%d] is \"%s\" and colnames(%s)[%d] is \"%s\". Reorder ",
    "one to the other (%s[names(%s), names(%s)]), or unname() one whose ",
    "names are other labels of the same order."),
    vec, mat, vec, i, names[i], mat, i, cols[i], mat, vec, vec),
    call = call, class = "dravik_error_argument")
}

# A symmetric matrix as the sweeps read it: a dense double matrix, or a
# dgCMatrix holding both triangles.
ld_storage <- function(R, arg, call) {
  if (inherits(R, "FBM")) {
    st <- fbm_storage(R, arg, call)
    if (st$kind != "file") {
      abort_arg(arg, "a file-backed matrix of doubles (bigstatsr FBM)", R, call)
    }
    return(list(kind = "file", path = st$path, p = st$n, cols = st$p,
                matrix = R))
  }
  if (inherits(R, "Matrix")) {
    if (!requireNamespace("Matrix", quietly = TRUE)) {
      dravik_abort(sprintf("`%s` is a Matrix object but Matrix is not installed.",
                           arg), call = call, class = "dravik_error_argument")
    }
    if (methods::is(R, "denseMatrix")) return(ld_storage(as.matrix(R), arg, call))
    R <- methods::as(methods::as(methods::as(R, "CsparseMatrix"),
                                 "generalMatrix"), "dMatrix")
    return(list(kind = "sparse", matrix = R, p = nrow(R), cols = ncol(R)))
  }
  if (is.data.frame(R)) R <- as.matrix(R)
  if (!is.matrix(R) || !is_plain_numeric(R)) {
    abort_arg(arg, "a numeric matrix or a symmetric Matrix", R, call)
  }
  if (storage.mode(R) != "double") storage.mode(R) <- "double"
  list(kind = "dense", matrix = R, p = nrow(R), cols = ncol(R))
}

# A file-backed matrix, read one block of columns at a time (never whole
# in memory): finite, with its diagonal returned. Its symmetry and
# definiteness are not checked, which would cost more passes than a fit.
check_file_matrix <- function(m, arg, p, call) {
  if (m$p != m$cols) abort_arg(arg, "a square matrix", m$matrix, call)
  if (!is.null(p) && m$p != p) {
    dravik_abort(sprintf("`%s` must be %d x %d, one row per entry of `%s`, not %d x %d.",
                         arg, p, p, if (arg == "R") "z" else "Xty", m$p, m$p),
                 call = call, class = "dravik_error_argument")
  }
  con <- file(m$path, "rb")
  on.exit(close(con))
  d <- numeric(m$p)
  step <- max(1L, floor(2^20 / m$p))
  for (first in seq(1L, m$p, by = step)) {
    cols <- first:min(m$p, first + step - 1L)
    block <- matrix(readBin(con, "double", m$p * length(cols)), m$p)
    if (!is.finite(sum(block))) {
      where <- which(!is.finite(block), arr.ind = TRUE)[1, ]
      dravik_abort(sprintf(
        "`%s` must not contain NA, NaN or Inf, but %s[%d, %d] is %s.", arg,
        arg, where[1], cols[where[2]], format(block[where[1], where[2]])),
        call = call, class = "dravik_error_argument")
    }
    d[cols] <- block[cbind(cols, seq_along(cols))]
  }
  d
}

# Square, finite, symmetric (to `tol` relative to the diagonal); returns
# the diagonal.
check_symmetric <- function(m, arg, p, call) {
  if (m$kind == "file") return(check_file_matrix(m, arg, p, call))
  if (m$p != m$cols) {
    abort_arg(arg, "a square matrix", m$matrix, call)
  }
  if (!is.null(p) && m$p != p) {
    abort_arg(arg, sprintf("a %d x %d matrix, one row per entry of `%s`",
                           p, p, if (arg == "R") "z" else "Xty"),
              m$matrix, call)
  }
  values <- if (m$kind == "dense") m$matrix else m$matrix@x
  if (!is.finite(sum(values))) {
    where <- which(!is.finite(as.matrix(m$matrix)), arr.ind = TRUE)[1, ]
    dravik_abort(sprintf(
      "`%s` must not contain NA, NaN or Inf, but %s[%d, %d] is %s.",
      arg, arg, where[1], where[2], format(m$matrix[where[1], where[2]])),
      call = call, class = "dravik_error_argument")
  }
  d <- unname(if (m$kind == "dense") diag(m$matrix) else Matrix::diag(m$matrix))
  transpose <- if (m$kind == "dense") t(m$matrix) else Matrix::t(m$matrix)
  limit <- 1e-8 * max(abs(d), 1e-300)
  if (any(asym <- as.matrix(abs(m$matrix - transpose) > limit))) {
    where <- which(asym, arr.ind = TRUE)[1, ]
    dravik_abort(sprintf(
      "`%s` must be symmetric, but %s[%d, %d] is %s and %s[%d, %d] is %s.",
      arg, arg, where[1], where[2], format(m$matrix[where[1], where[2]]),
      arg, where[2], where[1], format(m$matrix[where[2], where[1]])),
      call = call, class = "dravik_error_argument")
  }
  d
}

# Positive semi-definite beyond rounding: the correlation matrix C (with
# its ridge) must factor once its diagonal is raised by `slack`. Only a
# failing matrix pays for its smallest eigenvalue, named in the error.
check_semidefinite <- function(m, inv, lambda, arg, call, slack = 1e-6) {
  shift <- lambda + slack * (1 + lambda)
  ok <- if (m$kind == "dense") {
    C <- m$matrix * outer(inv, inv)
    diag(C) <- diag(C) + shift
    !inherits(tryCatch(chol(C), error = function(e) e), "error")
  } else {
    C <- Matrix::Diagonal(x = inv) %*% m$matrix %*% Matrix::Diagonal(x = inv) +
      Matrix::Diagonal(m$p, shift)
    !inherits(tryCatch(Matrix::Cholesky(Matrix::forceSymmetric(C)),
                       error = function(e) e), "error")
  }
  if (ok) return(invisible())
  C <- as.matrix(m$matrix) * outer(inv, inv)
  low <- min(eigen(C, symmetric = TRUE, only.values = TRUE)$values)
  dravik_abort(sprintf(paste0(
    "`%s` must be positive semi-definite (to rounding), but the smallest ",
    "eigenvalue of its correlation matrix is %s; LD from another sample or ",
    "rounded entries cause this: give `lambda` >= %s to fit with ",
    "(R + lambda I) / (1 + lambda)."),
    arg, format(low, digits = 3), format(-low, digits = 3)),
    call = call, class = "dravik_error_argument")
}

# Everything dravik_rss() was given, as the statistics of centred data:
# list(m (the matrix's storage), inv (1 / sqrt of its diagonal, 0 where
# the diagonal is 0), xtx_diag (X'X_jj), xty, yty, n, n_known, names,
# form).
rss_statistics <- function(env, call) {
  has <- function(name) !is.null(env[[name]])
  z_form <- has("z") || has("R")
  xtx_form <- has("XtX") || has("Xty") || has("yty")
  if (z_form == xtx_form) {
    dravik_abort(paste0(
      "Give `z` and `R` (with `n` if known), or `XtX`, `Xty`, `yty` and ",
      "`n`, not ", if (z_form) "both." else "neither."),
      call = call, class = "dravik_error_argument")
  }
  need <- if (z_form) c("z", "R") else c("XtX", "Xty", "yty", "n")
  missing_one <- need[!vapply(need, has, NA)]
  if (length(missing_one) > 0L) {
    dravik_abort(sprintf("`%s` is missing: %s.", missing_one[1],
                         if (z_form) "z-scores need their LD matrix `R`"
                         else "sufficient statistics need XtX, Xty, yty and n"),
                 call = call, class = "dravik_error_argument")
  }
  n_known <- has("n")
  n <- if (n_known) check_count(env$n, "n", min = 3, call = call)
       else rss_unknown_n
  lambda <- check_number(env$lambda, "lambda", 0, call = call)
  if (z_form) {
    m <- ld_storage(env$R, "R", call)
    z <- env$z
    names <- names(z)
    z <- check_numeric_vector(z, "z", m$p, call = call)
    d <- check_symmetric(m, "R", length(z), call)
    if (any(bad <- abs(d - 1) > 1e-6)) {
      abort_entry("diag(R)", "be 1 (`R` is a correlation matrix)", d, bad,
                  call)
    }
    inv <- rep(1, length(z))
    # the t-statistic of a marginal regression as its correlation; with n
    # unknown, z as it is
    adj <- if (n_known) sqrt((n - 1) / (n - 2 + z * z)) else 1
    stats <- list(xtx_diag = rep(n - 1, length(z)),
                  xty = sqrt(n - 1) * z * adj, yty = n - 1)
    names <- agreeing_names(names, m, "z", "R", call)
  } else {
    m <- ld_storage(env$XtX, "XtX", call)
    xty <- env$Xty
    names <- names(xty)
    xty <- check_numeric_vector(xty, "Xty", m$p, call = call)
    d <- check_symmetric(m, "XtX", length(xty), call)
    if (any(bad <- d < 0)) {
      abort_entry("diag(XtX)", "be non-negative", d, bad, call)
    }
    yty <- check_number(env$yty, "yty", 0, TRUE, call = call)
    inv <- ifelse(d > 0, 1 / sqrt(d), 0)
    # Cauchy-Schwarz: |x_j'y| <= ||x_j|| ||y|| for statistics of one data set
    cor <- xty * inv / sqrt(yty)
    if (any(bad <- abs(cor) > 1 + 1e-8 | (d == 0 & xty != 0))) {
      abort_entry("Xty", sprintf(paste0(
        "agree with `XtX` and `yty` (|Xty[j]| <= sqrt(XtX[j, j] yty) for ",
        "the statistics of one data set)")), xty, bad, call)
    }
    stats <- list(xtx_diag = d, xty = xty, yty = yty)
    names <- agreeing_names(names, m, "Xty", "XtX", call)
  }
  if (isTRUE(check_flag(env$check_R, "check_R", call = call)) &&
      m$kind != "file") {
    check_semidefinite(m, inv, lambda, if (z_form) "R" else "XtX", call)
  }
  p <- m$p
  unnamed <- if (is.null(names)) rep(TRUE, p) else is.na(names) | names == ""
  if (is.null(names)) names <- character(p)
  names[unnamed] <- paste0("x", which(unnamed))
  c(stats, list(m = m, inv = inv, n = n, n_known = n_known, lambda = lambda,
                names = names, form = if (z_form) "z" else "XtX"))
}

# The design the compiled fits read, with the scales and squared norms
# that dravik()'s design_source() gives a design; its "rows" are the p
# images of Z' (see design_algebra.R). And the response, as
# scale_response() gives it, held as its image Z'y.
rss_design <- function(stats) {
  n <- stats$n
  lambda <- stats$lambda
  m <- stats$m
  constant <- stats$inv == 0
  d <- list(kind = "gram", p = as.double(m$p), n = as.double(m$p),
            inv_scale = stats$inv, gram_scale = n / (1 + lambda),
            ridge = n * lambda / (1 + lambda), yty = n,
            observations = n, names = stats$names,
            center = numeric(m$p),
            scale = ifelse(constant, 1, sqrt(stats$xtx_diag / n)),
            xtx = ifelse(constant, 0, n), intercept = FALSE, offset = 0L)
  if (m$kind == "dense") {
    d$x <- m$matrix
  } else if (m$kind == "file") {
    d$path <- m$path
    # mapped once for every compiled step of the fit
    d$handle <- open_design(d)
  } else {
    d$x <- m$matrix@x
    d$row <- m$matrix@i
    d$col_start <- m$matrix@p
  }
  xtx <- stats$xtx_diag
  cor <- unname(ifelse(xtx > 0, stats$xty / sqrt(pmax(xtx, 1e-300) *
                                                   stats$yty), 0))
  list(design = d,
       response = list(y = n * cor, center = 0,
                       scale = sqrt(stats$yty / n), n = n))
}
