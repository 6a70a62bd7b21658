# Argument checks shared by every function that reaches compiled code. Each
# failure names the argument, what was expected and what was given.

dravik_abort <- function(message, call = NULL, class = character()) {
  cond <- structure(
    class = c(class, "dravik_error", "error", "condition"),
    list(message = message, call = call)
  )
  stop(cond)
}

# "a character vector of length 3", "NULL", "a data frame", ...
describe_value <- function(x) {
  if (is.null(x)) return("NULL")
  if (inherits(x, "formula")) {
    return(sprintf("`%s`", paste(deparse(x), collapse = " ")))
  }
  if (is.data.frame(x)) return("a data frame")
  if (is.function(x)) return("a function")
  if (is.environment(x)) return("an environment")
  if (isS4(x)) return(paste0("an S4 object of class <", class(x)[1], ">"))
  if (is.factor(x)) {
    return(sprintf("a factor of length %d with %d level%s", length(x),
                   nlevels(x), if (nlevels(x) == 1L) "" else "s"))
  }
  kind <- switch(typeof(x),
    logical = "logical", integer = "integer", double = "numeric",
    complex = "complex", character = "character", raw = "raw",
    list = "list", typeof(x)
  )
  if (is.matrix(x)) {
    return(sprintf("a %s matrix of %d x %d", kind, nrow(x), ncol(x)))
  }
  if (is.list(x)) return(sprintf("a list of length %d", length(x)))
  if (length(x) == 1L) {
    if (is.na(x)) return(if (is.nan(x)) "NaN" else "NA")
    if (is.numeric(x) || is.logical(x)) return(format(x, digits = 15))
    if (is.character(x)) return(sprintf("the string \"%s\"", x))
  }
  article <- if (grepl("^[aeiou]", kind)) "an" else "a"
  sprintf("%s %s vector of length %d", article, kind, length(x))
}

# "a", "a or b", "a, b or c".
or_list <- function(x) {
  if (length(x) < 2L) return(x)
  paste(paste(x[-length(x)], collapse = ", "), "or", x[length(x)])
}

abort_arg <- function(arg, expected, x, call) {
  dravik_abort(
    sprintf("`%s` must be %s, not %s.", arg, expected, describe_value(x)),
    call = call, class = "dravik_error_argument"
  )
}

# The first entry of `x` flagged in `bad`, refused by what `arg` must do:
# "`arg` must <rule>, but arg[i] is <value>."
abort_entry <- function(arg, rule, x, bad, call) {
  i <- which(bad)[1]
  dravik_abort(
    sprintf("`%s` must %s, but %s[%d] is %s.", arg, rule, arg, i,
            format(x[i])),
    call = call, class = "dravik_error_argument"
  )
}

is_plain_numeric <- function(x) {
  (is.numeric(x) || is.logical(x)) && !is.object(x)
}

check_design_matrix <- function(x, arg = "x", call = sys.call(-1)) {
  if (!is.matrix(x) || !is_plain_numeric(x)) {
    abort_arg(arg, "a numeric matrix", x, call)
  }
  # The sum is NA, NaN or infinite whenever an entry is (or when finite
  # entries overflow): one pass without a copy before the exact search.
  if (!is.finite(sum(x)) && any(bad <- !is.finite(x))) {
    where <- which(bad, arr.ind = TRUE)[1, ]
    dravik_abort(
      sprintf("`%s` must not contain NA, NaN or Inf, but %s[%d, %d] is %s.",
              arg, arg, where[1], where[2], format(x[where[1], where[2]])),
      call = call, class = "dravik_error_argument"
    )
  }
  if (storage.mode(x) != "double") storage.mode(x) <- "double"
  x
}

check_numeric_vector <- function(x, arg, n, call = sys.call(-1)) {
  if (!is_plain_numeric(x) || !is.null(dim(x)) && length(dim(x)) != 1L ||
      length(x) != n) {
    abort_arg(arg, sprintf("a numeric vector of length %d", n), x, call)
  }
  if (any(!is.finite(x))) {
    abort_entry(arg, "not contain NA, NaN or Inf", x, !is.finite(x), call)
  }
  as.double(x)
}

check_probabilities <- function(x, arg, n, call = sys.call(-1)) {
  x <- check_numeric_vector(x, arg, n, call = call)
  if (any(x < 0 | x > 1)) {
    abort_entry(arg, "hold probabilities in [0, 1]", x, x < 0 | x > 1, call)
  }
  x
}

check_number <- function(x, arg, lower = -Inf, lower_open = FALSE,
                         call = sys.call(-1)) {
  expected <- if (lower == 0 && lower_open) {
    "a positive finite number"
  } else if (is.finite(lower)) {
    sprintf("a finite number %s %s", if (lower_open) ">" else ">=", lower)
  } else {
    "a finite number"
  }
  ok <- is_plain_numeric(x) && length(x) == 1L && is.null(dim(x)) &&
    is.finite(x) && (if (lower_open) x > lower else x >= lower)
  if (!isTRUE(ok)) abort_arg(arg, expected, x, call)
  as.double(x)
}

check_tolerance <- function(x, arg = "tol", call = sys.call(-1)) {
  ok <- is_plain_numeric(x) && length(x) == 1L && !is.na(x) && x >= 0
  if (!isTRUE(ok)) abort_arg(arg, "a single non-negative number", x, call)
  as.double(x)
}

check_count <- function(x, arg = "max_iter", min = 0, call = sys.call(-1)) {
  ok <- is_plain_numeric(x) && length(x) == 1L && is.finite(x) &&
    x >= min && x == floor(x) && x < 2^31
  if (!isTRUE(ok)) abort_arg(arg, sprintf("a whole number >= %d", min), x, call)
  as.double(x)
}

# 1-based indices in 1..p; returned 0-based for the compiled code. Only the
# first p entries are used, so only they are checked: a longer vector, even
# a compact one of billions of entries, costs nothing more.
check_update_order <- function(x, p, arg = "update_order",
                               call = sys.call(-1)) {
  ok <- is_plain_numeric(x) && !is.logical(x) && length(x) >= p
  visited <- if (ok) x[seq_len(p)]
  rule <- sprintf("hold column indices in 1..%d", p)
  # a missing index is named by its entry
  if (ok && anyNA(visited)) abort_entry(arg, rule, visited, is.na(visited), call)
  if (!isTRUE(ok && all(is.finite(visited)) && all(visited == floor(visited)))) {
    abort_arg(arg, sprintf("a vector of at least %d whole numbers", p), x,
              call)
  }
  if (any(visited < 1 | visited > p)) {
    abort_entry(arg, rule, visited, visited < 1 | visited > p, call)
  }
  as.double(visited - 1)
}

check_flag <- function(x, arg, call = sys.call(-1)) {
  if (!is.logical(x) || length(x) != 1L || is.na(x)) {
    abort_arg(arg, "TRUE or FALSE", x, call)
  }
  x
}

# One of a few strings, compared exactly (no partial matching: a misspelt
# choice should fail, not silently pick another one).
check_choice <- function(x, arg, choices, call = sys.call(-1)) {
  if (!is.character(x) || length(x) != 1L || !(x %in% choices)) {
    expected <- paste0("one of ", paste0("\"", choices, "\"", collapse = ", "))
    abort_arg(arg, expected, x, call)
  }
  x
}

# A scalar (recycled) or one value per predictor.
check_per_predictor <- function(x, arg, p, probability = FALSE,
                                call = sys.call(-1)) {
  if (!is_plain_numeric(x) || !is.null(dim(x)) ||
      !(length(x) %in% c(1L, p))) {
    abort_arg(arg, sprintf("a number or a numeric vector of length %d", p),
              x, call)
  }
  x <- rep_len(x, p)
  if (probability) {
    check_probabilities(x, arg, p, call = call)
  } else {
    check_numeric_vector(x, arg, p, call = call)
  }
}

# 1-based predictor indices, each predictor exactly once.
check_permutation <- function(x, p, arg = "update_order",
                              call = sys.call(-1)) {
  if (!is_plain_numeric(x) || is.logical(x) || !is.null(dim(x)) ||
      length(x) != p) {
    abort_arg(arg, sprintf(
      "\"natural\", \"random\", \"marginal\" or a permutation of 1..%d", p
    ), x, call)
  }
  bad <- !is.finite(x) | x != floor(x) | x < 1 | x > p
  if (any(bad)) {
    abort_entry(arg, sprintf("hold predictor indices in 1..%d", p), x, bad,
                call)
  }
  if (anyDuplicated(x)) {
    twice <- x[anyDuplicated(x)]
    dravik_abort(
      sprintf("`%s` must name every predictor once, but %s appears %d times.",
              arg, format(twice), sum(x == twice)),
      call = call, class = "dravik_error_argument"
    )
  }
  as.integer(x)
}
