#' Many independent fits, on all cores or a cluster
#'
#' Fits [dravik()] once per data set: one design with many responses (one
#' per trait), or one design and response per data set (one per locus). The
#' fits are independent, so with the future.apply package installed they
#' run in parallel on whatever [future::plan()] is set: `multisession` for
#' the cores of this machine, `cluster` for other machines, or
#' `future.batchtools::batchtools_slurm` to send them to a SLURM queue.
#' Without future.apply, or under the default sequential plan, they run one
#' after another.
#'
#' @section Random numbers:
#' With future.apply installed each fit draws from its own L'Ecuyer-CMRG
#' stream, derived from R's random number generator as it stands when
#' `dravik_many()` is called (`future.seed = TRUE`): `set.seed()` before
#' the call repeats the results, whatever the plan and the number of
#' workers. Without future.apply the fits draw from R's generator in turn.
#' Only fits that draw random numbers (`random_orders > 0` or
#' `update_order = "random"`) are affected.
#'
#' @section Memory:
#' One future per worker: every worker receives the data of its fits once
#' (a design shared by all fits once per worker) and returns the fits.
#' Memory beyond that of the fits is about one copy of the design per
#' worker process.
#'
#' @param x The predictors: one numeric matrix (or data frame of numeric
#'   columns) shared by every fit, or a list with one per fit.
#' @param y The responses: a matrix or data frame with one column per fit,
#'   or a list with one response per fit. With a list of designs `y` may be
#'   a list or, for one response shared by every design, a vector.
#' @param ... Arguments of [dravik()] common to every fit (`family`,
#'   `hierarchy`, priors, settings).
#' @return A list of `"dravik"` fits, one per data set, named after the
#'   columns of `y` or the elements of the lists. A fit that fails (an `NA`
#'   in one response, say) does not stop the others: its place holds the
#'   error, a condition object (`inherits(fits[[i]], "error")` finds it;
#'   `conditionMessage()` says why), and one warning once all have run
#'   says how many failed and which, with their messages. When every fit
#'   fails (a bad argument common to all, say), the first error is raised.
#' @seealso [dravik()]; `vignette("future-1-overview", package = "future")`
#'   for the plans.
#' @export
#' @examples
#' set.seed(1)
#' x <- matrix(rnorm(100 * 20), 100, 20)
#' traits <- sapply(1:3, function(j) x[, j] + rnorm(100))
#' colnames(traits) <- c("height", "weight", "bmi")
#' fits <- dravik_many(x, traits)
#' sapply(fits, function(f) round(f$pip[1:4], 2))
#'
#' \dontrun{
#' # on all cores of this machine
#' future::plan(future::multisession)
#' fits <- dravik_many(x, traits, hierarchy = "gamma")
#' # on a SLURM cluster, with the package future.batchtools:
#' # future::plan(future.batchtools::batchtools_slurm)
#' # fits <- dravik_many(list_of_designs, list_of_responses)
#' }
dravik_many <- function(x, y, ...) {
  call <- sys.call()
  sets <- many_data_sets(x, y, call)
  done <- fit_map(seq_along(sets$y), fit_data_set, x = sets$x, y = sets$y,
                  args = list(...), seed = TRUE)
  failed <- which(vapply(done, inherits, NA, "error"))
  if (length(failed) == length(done)) {
    # nothing to return: the first error, as one fit would raise it
    e <- done[[1L]]
    dravik_abort(
      sprintf("Every fit failed; fit 1 (%s) of %d: %s", sets$label[1L],
              length(done), conditionMessage(e)),
      call = call, class = setdiff(class(e), c("dravik_error", "error",
                                               "condition"))
    )
  }
  if (length(failed) > 0L) {
    shown <- utils::head(failed, 5L)
    cond <- structure(class = c("dravik_warning_many", "warning", "condition"),
      list(message = sprintf(
        "%d of the %d fits failed (kept in place as errors): %s%s.",
        length(failed), length(done),
        paste(sprintf("%d (%s): %s", shown, sets$label[shown],
                      sub("\\.$", "", vapply(done[shown], conditionMessage, ""))),
              collapse = "; "),
        if (length(failed) > length(shown)) {
          sprintf("; and %d more", length(failed) - length(shown))
        } else ""),
        call = call))
    warning(cond)
  }
  stats::setNames(done, sets$name)
}

# The data sets of dravik_many(): `x` one design or a list of them, `y` the
# responses as a list, one per fit, with their names and how an error names
# them.
many_data_sets <- function(x, y, call) {
  many_x <- is.list(x) && !is.data.frame(x)
  if (many_x && length(x) == 0L) {
    abort_arg("x", "a matrix or a non-empty list of matrices", x, call)
  }
  if (is.data.frame(y)) {
    y <- as.list(y)
  } else if (is.matrix(y)) {
    names <- colnames(y)
    y <- lapply(seq_len(ncol(y)), function(j) y[, j])
    names(y) <- names
  } else if (!is.list(y)) {
    if (!many_x) {
      abort_arg("y", paste("a matrix or data frame of responses, one column",
                           "per fit, or a list of responses"), y, call)
    }
    y <- rep(list(y), length(x))
    names(y) <- names(x)
  }
  if (length(y) == 0L) {
    abort_arg("y", "responses for at least one fit", y, call)
  }
  if (many_x && length(x) != length(y)) {
    dravik_abort(
      sprintf(paste0("`x` and `y` must give the same number of data sets, ",
                     "but `x` has %d and `y` %d."), length(x), length(y)),
      call = call, class = "dravik_error_argument"
    )
  }
  name <- names(y)
  if (is.null(name) && many_x) name <- names(x)
  label <- if (is.null(name) || any(name == "")) {
    sprintf("data set %d", seq_along(y))
  } else {
    sprintf("`%s`", name)
  }
  list(x = x, y = y, name = name, label = label)
}

# Fit `i` of dravik_many(); an error is returned, to be raised with the
# data set named once all fits have run. The call reads dravik(x, y, ...)
# rather than holding the data.
fit_data_set <- function(i, x, y, args) {
  x <- if (is.list(x) && !is.data.frame(x)) x[[i]] else x
  y <- y[[i]]
  tryCatch(do.call(dravik, c(list(quote(x), quote(y)), args)),
           error = identity)
}
