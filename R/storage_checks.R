# Complete checks of the storage forms whose description the compiled code
# trusts: the slots of a sparse matrix and the fields of a file-backed one.
# An object edited by hand or built with new() can say anything; each check
# costs one pass over the description (O(nnz + p), or a stat() of the
# file), never over the cells, and runs before anything is allocated per
# column or any compiled code reads it.

# The error for a malformed `x`, saying what is wrong.
abort_storage <- function(arg, what, problem, call) {
  dravik_abort(sprintf("`%s` is a malformed %s: %s.", arg, what, problem),
               call = call, class = "dravik_error_argument")
}

# A dgCMatrix whose slots hold together: dims, column pointers from 0 to
# the number of stored entries without decreasing, row indices inside the
# rows and increasing within each column, values as many as row indices.
check_sparse_slots <- function(x, arg, call) {
  bad <- function(problem) abort_storage(arg, "dgCMatrix", problem, call)
  dims <- x@Dim
  if (!is.integer(dims) || length(dims) != 2L || anyNA(dims) ||
      any(dims < 0L)) {
    bad(sprintf("its dimensions (slot Dim) must be 2 non-negative whole numbers, not %s",
                describe_value(dims)))
  }
  ptr <- x@p
  rows <- x@i
  values <- x@x
  if (!is.integer(ptr) || length(ptr) != dims[2] + 1) {
    bad(sprintf(paste0("its column pointers (slot p) must be %d whole ",
                       "numbers, one more than its %d columns, not %s"),
                dims[2] + 1, dims[2], describe_value(ptr)))
  }
  if (!is.integer(rows)) {
    bad(sprintf("its row indices (slot i) must be whole numbers, not %s",
                describe_value(rows)))
  }
  if (!is.double(values) || length(values) != length(rows)) {
    bad(sprintf(paste0("it must hold one value (slot x) per row index ",
                       "(slot i), but holds %s for %d row indices"),
                describe_value(values), length(rows)))
  }
  if (is.na(ptr[1]) || ptr[1] != 0L) {
    bad(sprintf("its column pointers (slot p) must start at 0, not %s",
                format(ptr[1])))
  }
  if (anyNA(ptr) || is.unsorted(ptr)) {
    j <- which(is.na(ptr[-1]) | diff(ptr) < 0L)[1]
    bad(sprintf(paste0("its column pointers (slot p) must not decrease, ",
                       "but p[%d] is %s after p[%d] = %d"),
                j + 1L, format(ptr[j + 1L]), j, ptr[j]))
  }
  if (ptr[length(ptr)] != length(rows)) {
    bad(sprintf(paste0("its last column pointer (slot p) must be %d, the ",
                       "number of stored entries, not %d"),
                length(rows), ptr[length(ptr)]))
  }
  if (length(rows) > 0L &&
      (anyNA(rows) || min(rows) < 0L || max(rows) >= dims[1])) {
    e <- which(is.na(rows) | rows < 0L | rows >= dims[1])[1]
    bad(sprintf(paste0("its row indices (slot i) must lie in 0..%d (its %d ",
                       "rows, counted from 0), but i[%d] is %s"),
                dims[1] - 1L, dims[1], e, format(rows[e])))
  }
  check_row_order(rows, ptr, bad, dims[1])
  invisible(x)
}

# Row indices strictly increase within each column: a repeated one would
# count its row twice. Steps between columns (at the column pointers) may
# go down.
check_row_order <- function(rows, ptr, bad, n) {
  if (length(rows) < 2L) return(invisible())
  # each entry keyed by its column first and its row (0..n - 1) second:
  # the keys increase strictly exactly when every column's rows do, and
  # one sorted run is cheaper to check than the steps between entries,
  # which are looked at only to name a fault
  p <- length(ptr) - 1L
  if ((n + 1) * (p + 1) < .Machine$integer.max) {
    key <- rep.int(seq_len(p) * (n + 1L), diff(ptr)) + rows
    if (!is.unsorted(key, strictly = TRUE)) return(invisible())
  }
  down <- which(diff(rows) <= 0L)
  down <- down[!(down %in% ptr)]
  if (length(down) == 0L) return(invisible())
  e <- down[1]
  bad(sprintf(paste0("its row indices (slot i) must increase within each ",
                     "column, but i[%d] = %d is followed by i[%d] = %d in ",
                     "column %d"),
              e, rows[e], e + 1L, rows[e + 1L],
              findInterval(e, ptr, left.open = TRUE)))
}

# A dimension of a file-backed matrix: one whole number in 1..2^31 - 1.
check_fbm_dimension <- function(value, name, least, arg, call) {
  ok <- is_plain_numeric(value) && !is.logical(value) &&
    length(value) == 1L && is.finite(value) && value == floor(value) &&
    value >= least && value < 2^31
  if (!isTRUE(ok)) {
    abort_storage(arg, "file-backed matrix", sprintf(
      "its %s must be a whole number from %d to 2^31 - 1, not %s",
      name, least, describe_value(value)), call)
  }
  as.double(value)
}

# The backing file: a readable regular file of exactly the matrix's bytes
# (a FIFO, device or directory is refused here, and opened without
# blocking by the compiled code should it become one later).
check_backing_file <- function(path, n, p, cell, arg, call) {
  info <- file.info(path, extra_cols = FALSE)
  problem <- if (isTRUE(info$isdir)) {
    "is a directory"
  } else if (file.access(path, 4L) != 0L) {
    "cannot be read (permission denied)"
  } else if (isTRUE(info$size == 0)) {
    "is empty (or is no regular file)"
  } else if (!identical(info$size, n * p * cell)) {
    sprintf(paste0("holds %s bytes, but %s rows x %s columns x %d byte%s ",
                   "per cell need exactly %s%s"),
            format(info$size, big.mark = ","), format(n), format(p), cell,
            if (cell == 1) "" else "s",
            format(n * p * cell, big.mark = ",", scientific = FALSE),
            if (info$size %% (n * cell) == 0) {
              sprintf(" (the file has room for %s columns: are the dims right?)",
                      format(info$size / (n * cell), scientific = FALSE))
            } else "")
  }
  if (!is.null(problem)) {
    dravik_abort(
      sprintf("`%s` is a file-backed matrix whose backing file '%s' %s.",
              arg, path, problem),
      call = call, class = "dravik_error_argument"
    )
  }
  invisible(path)
}

# The code table of an FBM.code256: 256 numbers. A factor is read by its
# labels' values, never by its level numbers.
check_code_table <- function(table, arg, x, call) {
  if (is.factor(table)) {
    labels <- as.character(table)
    values <- suppressWarnings(as.double(labels))
    if (any(is.na(values) & !is.na(labels))) {
      abort_storage(arg, "FBM.code256", sprintf(
        "its code table (code256) must hold numbers, not a factor labelled %s",
        describe_value(labels[is.na(values) & !is.na(labels)][1])), call)
    }
    table <- values
  }
  if (!is_plain_numeric(table) || is.logical(table) || length(table) != 256L) {
    abort_arg(arg, "an FBM.code256 with a code table of 256 values", x, call)
  }
  as.double(table)
}

# Column sums and sums of squares that overflow: entries too large to
# centre and scale (a double holds squares only up to about 1e308). Files
# may also hold NA, NaN or Inf, which nothing checked before.
check_moments <- function(d, m, arg, call) {
  coded <- d$kind %in% c("codes", "file_codes")
  bad <- if (coded) {
    is.infinite(m$sums) | is.infinite(m$squares)
  } else {
    !is.finite(m$sums) | !is.finite(m$squares)
  }
  if (!any(bad)) return(invisible())
  j <- which(bad)[1]
  dravik_abort(sprintf(paste0(
    "`%s` must hold values whose squares are finite, but column %d ",
    "%s; divide it by a power of ten first."), arg, j,
    if (d$kind == "file") {
      "holds NA, NaN, Inf or values too large to centre and scale"
    } else {
      "holds values too large to centre and scale (its sum of squares overflows)"
    }), call = call, class = "dravik_error_argument")
}

# A sparse source keeps each column's centre apart from its non-zeros, so
# (x - m)^2 is read as x^2 - 2 m x + m^2: exact enough while the mean is at
# most 1e4 spreads from 0 (the loss grows as (m / sd)^2 times the rounding
# of a double). Only a column with a zero in fewer than 1 row in 1e8 gets
# further, and it is no sparse column.
check_sparse_centring <- function(center, spread, constant, arg, call) {
  far <- !constant & abs(center) > 1e4 * spread
  if (!any(far)) return(invisible())
  j <- which(far)[1]
  dravik_abort(sprintf(paste0(
    "`%s` is a sparse matrix whose column %d has mean %s and sd %s: its ",
    "spread is too small beside its mean to centre it apart from its ",
    "non-zeros. Subtract the column's mean, or pass it as a dense matrix."),
    arg, j, format(center[j], digits = 3), format(spread[j], digits = 3)),
    call = call, class = "dravik_error_argument")
}
