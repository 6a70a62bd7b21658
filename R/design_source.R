# The predictor matrix as the caller holds it, described for the compiled
# code: dense doubles in R's memory, sparse compressed columns (Matrix's
# dgCMatrix), genotype-like codes (a raw or small-integer matrix), or a
# file-backed matrix (bigstatsr's FBM, bigsnpr's FBM.code256). None of them
# is copied or densified: the compiled sweeps centre and scale each entry as
# they read it, from the column means and scales found here in one pass.
#
# File-backed matrices are read from their backing file directly: the file
# is the cells, column-major, with no header, and the object carries its
# path, dimensions, type and (for genotypes) code table as fields. Mapping
# the file ourselves needs neither bigstatsr nor bigsnpr (neither is a
# recommended package, and their accessors would copy columns into R).

# The kinds of `x` that design_source() accepts, for messages.
design_kinds <- paste0(
  "a numeric matrix, a data frame of numeric columns, a sparse Matrix ",
  "(dgCMatrix), a raw or integer matrix of genotype codes, or a ",
  "file-backed matrix (bigstatsr FBM, bigsnpr FBM.code256)"
)

# Recognises `x` and returns the description of its storage, checked:
# list(kind, n, p, names, ...) with the fields the compiled code reads.
design_storage <- function(x, arg = "x", call = sys.call(-1)) {
  if (inherits(x, "FBM")) return(fbm_storage(x, arg, call))
  if (inherits(x, "Matrix")) return(sparse_storage(x, arg, call))
  if (is.data.frame(x)) x <- check_predictors(x, arg, call)
  if (is.matrix(x) && (is.raw(x) || is.integer(x)) && !is.object(x)) {
    codes <- code_storage(x, arg, call)
    if (!is.null(codes)) return(codes)
  }
  # Plain R objects that are no numeric matrix are refused here, as
  # before any other storage was known.
  if (is.object(x) && !is.data.frame(x)) {
    dravik_abort(
      sprintf(paste0("`%s` must be %s, not %s. Convert other data with ",
                     "as.matrix() or, if mostly zero, ",
                     "Matrix::Matrix(%s, sparse = TRUE)."),
              arg, design_kinds, describe_value(x), arg),
      call = call, class = "dravik_error_argument"
    )
  }
  x <- check_predictors(x, arg, call)
  list(kind = "dense", x = x, n = nrow(x), p = ncol(x),
       names = predictor_names(x), rows = rownames(x))
}

# A raw matrix, or an integer matrix of codes 0 to 255 (genotypes 0/1/2),
# kept as it is: one byte (raw) or one int per entry, read through a table
# of the values. NULL for an integer matrix with other values, which is
# then treated as numbers.
code_storage <- function(x, arg, call) {
  check_dimensions(x, arg, call)
  if (is.integer(x)) {
    if (anyNA(x)) {
      where <- which(is.na(x), arr.ind = TRUE)[1, ]
      dravik_abort(
        sprintf(paste0("`%s` must not contain NA, but %s[%d, %d] is NA; ",
                       "impute missing genotypes first."),
                arg, arg, where[1], where[2]),
        call = call, class = "dravik_error_argument"
      )
    }
    r <- range(x)
    if (r[1] < 0 || r[2] > 255) return(NULL)
    table <- as.double(seq_len(r[2] + 1L) - 1L)
  } else {
    table <- as.double(0:255)
  }
  list(kind = "codes", x = x, table = table, n = nrow(x), p = ncol(x),
       names = predictor_names(x), rows = rownames(x))
}

check_dimensions <- function(x, arg, call) {
  if (nrow(x) < 2L || ncol(x) < 1L) {
    abort_arg(arg, "a matrix with at least 2 rows and 1 column", x, call)
  }
}

# Matrix's classes: sparse ones as compressed columns of doubles (a
# conversion of the sparse form, never dense), dense ones as their values.
sparse_storage <- function(x, arg, call) {
  if (!requireNamespace("Matrix", quietly = TRUE)) {
    dravik_abort(sprintf("`%s` is a Matrix object but Matrix is not installed.",
                         arg), call = call, class = "dravik_error_argument")
  }
  if (methods::is(x, "denseMatrix")) {
    return(design_storage(as.matrix(x), arg, call))
  }
  if (!methods::is(x, "dgCMatrix")) {
    x <- tryCatch(
      methods::as(methods::as(methods::as(x, "CsparseMatrix"),
                              "generalMatrix"), "dMatrix"),
      error = function(e) {
        dravik_abort(sprintf(
          "`%s` must be %s, not %s: it cannot be converted to a dgCMatrix (%s).",
          arg, design_kinds, describe_value(x), conditionMessage(e)
        ), call = call, class = "dravik_error_argument")
      }
    )
  }
  check_sparse_slots(x, arg, call)
  check_dimensions(x, arg, call)
  values <- x@x
  if (!is.finite(sum(values)) && any(bad <- !is.finite(values))) {
    e <- which(bad)[1]
    column <- findInterval(e - 1L, x@p, rightmost.closed = FALSE)
    dravik_abort(
      sprintf("`%s` must not contain NA, NaN or Inf, but %s[%d, %d] is %s.",
              arg, arg, x@i[e] + 1L, column, format(values[e])),
      call = call, class = "dravik_error_argument"
    )
  }
  list(kind = "sparse", row = x@i, col_start = x@p, x = values,
       n = nrow(x), p = ncol(x), names = predictor_names(x),
       rows = rownames(x))
}

# bigstatsr's FBM of type double, or bigsnpr's FBM.code256 (one byte per
# entry and a table of 256 values): the backing file, mapped read-only.
fbm_storage <- function(x, arg, call) {
  field <- function(name) {
    tryCatch(eval(call("$", x, name)), error = function(e) NULL)
  }
  path <- field("backingfile")
  if (!is.character(path) || length(path) != 1L || is.na(path) ||
      !file.exists(path)) {
    dravik_abort(
      sprintf("`%s` is a file-backed matrix whose backing file %s is missing.",
              arg, if (is.character(path)) sprintf("'%s'", path[1]) else ""),
      call = call, class = "dravik_error_argument"
    )
  }
  codes <- inherits(x, "FBM.code256")
  type <- names(field("type"))
  if (!codes && !identical(type, "double")) {
    dravik_abort(
      sprintf(paste0("`%s` must be a file-backed matrix of type double or ",
                     "an FBM.code256, not an FBM of type %s."),
              arg, if (is.null(type)) "unknown" else sprintf("\"%s\"", type)),
      call = call, class = "dravik_error_argument"
    )
  }
  n <- check_fbm_dimension(field("nrow"), "nrow", 2L, arg, call)
  p <- check_fbm_dimension(field("ncol"), "ncol", 1L, arg, call)
  check_backing_file(path, n, p, if (codes) 1 else 8, arg, call)
  names <- paste0("x", seq_len(p))
  if (codes) {
    table <- check_code_table(field("code256"), arg, x, call)
    return(list(kind = "file_codes", path = path, table = table, n = n, p = p,
                names = names))
  }
  list(kind = "file", path = path, n = n, p = p, names = names)
}

# The storage of `x` with how its columns are standardised: each centred
# and, with `standardize`, scaled to unit variance (divisor n); a constant
# column reads as all zero (inverse scale 0) and keeps scale 1. `xtx` is the
# squared norm of every standardised column.
#
# With observation `weights`, the centres and spreads are the weighted ones
# (those of rows repeated w times), and `xtx` is the weighted squared norm.
design_source <- function(x, standardize, intercept = FALSE, arg = "x",
                          call = sys.call(-1), weights = NULL) {
  d <- if (is.list(x) && !is.null(x$kind) && !is.data.frame(x)) {
    x
  } else {
    design_storage(x, arg, call)
  }
  d$n <- as.double(d$n)
  d$p <- as.double(d$p)
  d$intercept <- FALSE
  d$center <- NULL
  d$inv_scale <- NULL
  # with weights, their moments too, in the same call
  moment_args <- weighted_moments_args(weights)
  m <- if (is.null(d$handle)) {
    # opened, and its column moments read, in one call
    opened <- .Call(`_dravik_design_operation`, compiled_design(d), "open",
                    moment_args)
    d$handle <- opened$handle
    opened[names(opened) != "handle"]
  } else {
    .Call(`_dravik_design_operation`, compiled_design(d), "moments",
          moment_args)
  }
  check_moments(d, m, arg, call)
  if (any(bad <- !is.finite(m$sums))) {
    dravik_abort(
      sprintf(paste0("`%s` must not contain missing values, but column %d ",
                     "uses a code that its code table maps to NA; impute ",
                     "them first (e.g. bigsnpr::snp_fastImputeSimple())."),
              arg, which(bad)[1]),
      call = call, class = "dravik_error_argument"
    )
  }
  # codes past the largest one used never occur: the table up to it is
  # what the sweeps read (a straight line, for genotypes 0/1/2, lets them
  # skip the lookups)
  if (!is.null(d$table) && m$largest_code >= 0) {
    d$table <- d$table[seq_len(m$largest_code + 1L)]
  }
  total <- d$n
  # constant: one value repeated, found exactly as the moments were read
  # (a spread judged against the mean would take a column of mean 1e8 and
  # sd 0.5 for one)
  constant <- m$constant
  if (!is.null(weights)) {
    m <- m$weighted
    total <- sum(weights)
  }
  center <- m$sums / total
  spread <- sqrt(m$squares / total)
  # with weights, a column that varies only in rows of weight 0 is left
  # with the rounding of its weighted mean
  slack <- if (is.null(weights)) 0 else d$n * .Machine$double.eps
  constant <- constant | spread <= slack * abs(center)
  if (d$kind == "sparse") check_sparse_centring(center, spread, constant, arg, call)
  scale <- if (standardize) ifelse(constant, 1, spread) else rep(1, d$p)
  d$center <- center
  d$scale <- scale
  d$inv_scale <- ifelse(constant, 0, 1 / scale)
  d$xtx <- ifelse(constant, 0, m$squares / (scale * scale))
  d$intercept <- intercept
  d$offset <- as.integer(intercept)
  d
}

# The storage of design `d` opened for the rest of the call: checked once,
# a backing file mapped once (with what its read-ahead learns of the
# sweeps' order), its column moments read once. Every compiled call that
# is given the design with this `handle` reads the storage through it; a
# copy of the design sent to another process (a worker of a future plan)
# arrives with an empty handle and reads the storage the list describes.
open_design <- function(d) {
  .Call(`_dravik_design_open`, compiled_design(d))
}

# The fields of a design that the compiled code reads (names and the
# Matrix object itself stay in R).
compiled_design <- function(d) {
  d[intersect(names(d), c("kind", "x", "row", "col_start", "table", "path",
                          "n", "p", "columns", "center", "inv_scale",
                          "intercept", "row_weights", "covariate_basis",
                          "covariate_gamma", "covariate_columns",
                          "gram_scale", "ridge", "yty", "handle"))]
}

# One pass over X: Z'y, the squared norms of Z's columns and Z w, where Z
# is the standardised design (with its intercept column when it has one).
design_products <- function(d, y, w) {
  .Call(`_dravik_design_operation`, compiled_design(d), "setup",
        list(y = as.double(y), w = as.double(w)))
}

# A model's compiled fit on design `d` (from design_source(), or a plain
# matrix), with `a` the settings list of build_run_args(); the list comes
# back laid out as the model's own entry point lays it out.
run_design <- function(d, y, a) {
  .Call(`_dravik_fit_model`, compiled_x(d), y,
        c(a, list(layout = "routine")))
}

# What the compiled fits take for the data of a fit: the description of a
# design, or a plain matrix as it is.
compiled_x <- function(x) if (is.list(x)) compiled_design(x) else x

# The design of the storage alone: no weights, no covariates, no
# intercept column.
plain_design <- function(d) {
  d[c("row_weights", "covariate_basis", "covariate_gamma",
      "covariate_columns")] <- NULL
  d$intercept <- FALSE
  d$offset <- 0L
  d
}

# Z w, for a design or a plain matrix.
design_times <- function(d, w) {
  if (is.matrix(d)) return(drop(d %*% w))
  design_products(d, numeric(d$n), w)$xw
}

# Z'y, for a design or a plain matrix.
design_crossprod <- function(d, y) {
  if (is.matrix(d)) return(drop(crossprod(d, y)))
  design_products(d, y, numeric(length(d$center) + d$offset))$zty
}

# Z'v for every column of the matrix `v` in one call (a pass each), each
# column's product as design_crossprod() gives it; for a design or a plain
# matrix.
design_crossprods <- function(d, v) {
  if (is.matrix(d)) return(crossprod(d, v))
  .Call(`_dravik_design_operation`, compiled_design(d), "crossprods",
        list(v = matrix(as.double(v), nrow = nrow(v))))$zv
}

# (Z o Z) v, for a design or a plain matrix.
design_squares <- function(d, v) {
  if (is.matrix(d)) return(weighted_squares(d, v))
  design_times_squares(d, numeric(length(v)), v)$t
}

# Z a (`u`) and (Z o Z) b (`t`) in one pass, for a design or a plain matrix.
design_times_squares <- function(d, a, b) {
  if (is.matrix(d)) {
    return(list(u = drop(d %*% a), t = weighted_squares(d, b)))
  }
  .Call(`_dravik_design_operation`, compiled_design(d), "products",
        list(a = as.double(a), b = as.double(b)))
}

# The columns `keep` (1-based) of a design, with their centres, scales and
# squared norms. A design stays where it is: the
# compiled code reads the kept columns through a map of 0-based storage
# columns, except sparse columns, whose non-zeros of the kept columns are
# gathered (no more than the matrix holds).
keep_columns <- function(d, keep) {
  if (!is.null(d$covariate_gamma)) {
    gamma <- matrix(d$covariate_gamma, ncol = length(d$xtx))
    d$covariate_gamma <- as.double(gamma[, keep, drop = FALSE])
  }
  if (d$kind == "sparse") {
    starts <- d$col_start
    counts <- starts[keep + 1L] - starts[keep]
    cells <- sequence(counts, from = starts[keep] + 1L)
    d$row <- d$row[cells]
    d$x <- d$x[cells]
    d$col_start <- c(0L, cumsum(counts))
    d$p <- as.double(length(keep))
    # new storage, opened in its turn (its checks once, not per call)
    d$handle <- NULL
    d$handle <- open_design(d)
    d$inv_scale <- d$inv_scale[keep]
  } else {
    map <- if (is.null(d$columns)) seq_len(d$p) else d$columns + 1L
    d$columns <- as.integer(map[keep] - 1L)
    d$inv_scale <- d$inv_scale[keep]
    # summary statistics: their rows are the columns
    if (is_gram(d)) d$n <- as.double(length(keep))
  }
  d$center <- d$center[keep]
  d$scale <- d$scale[keep]
  d$xtx <- d$xtx[keep]
  d
}
