# One row of results: a method fitted to one data set and measured.

# The RNG state a method's fit starts from: fixed by the data's seed, so
# that a row does not depend on which methods were fitted before it (susieR
# and varbvs draw random numbers), and offset from it, so that a method's
# draws are not the very ones that simulated its data.
fit_seed <- function(seed) seed + 100000L

evaluate_fit <- function(method, fit_fun, dat, family, design, seed) {
  truth <- seq_len(ncol(dat$x)) %in% dat$causal
  set.seed(fit_seed(seed))
  res <- tryCatch(fit_fun(dat, family), error = function(e) {
    message(sprintf("  %s failed on %s seed %d: %s", method, design, seed,
                    conditionMessage(e)))
    NULL
  })
  if (is.null(res)) return(NULL)
  counts <- calibration_counts(if (is.null(res$pip)) 0 * truth else res$pip,
                               truth)
  if (is.null(res$pip)) counts[] <- NA
  cbind(
    data.frame(design = design, seed = seed, method = method,
               auprc = average_precision(res$score, truth),
               error = prediction_error(res$pred, dat$y_test, family,
                                        dat$noise_sd),
               time = res$time, converged = res$converged,
               expected_size = if (is.null(res$pip)) NA else sum(res$pip),
               set_counts(res$sets, truth),
               stringsAsFactors = FALSE),
    as.data.frame(t(counts))
  )
}

# Every method of `methods` on every seed of design `d`. Rows of `cached`
# (an earlier results table) for the same design, seed and method are
# taken instead of fitting again, for the methods named in `reuse`: the
# data of a seed are the same in every run.
evaluate_design <- function(d, methods, seeds, log = message, cached = NULL,
                            reuse = character()) {
  rows <- list()
  for (seed in seeds) {
    dat <- if (is.null(d$data)) {
      simulate_design(d, seed)
    } else {
      real_finemapping(d$data, d$trait, seed)
    }
    for (m in names(methods)) {
      old <- if (m %in% reuse && !is.null(cached)) {
        cached[cached$design == d$name & cached$seed == seed &
                 cached$method == m, , drop = FALSE]
      }
      row <- if (NROW(old) == 1L) {
        old
      } else {
        evaluate_fit(m, methods[[m]], dat, d$family, d$name, seed)
      }
      if (!is.null(row)) {
        log(sprintf("  %-22s %-18s seed %4d  auprc %.3f  error %.3f  %.2fs",
                    d$name, m, seed, row$auprc, row$error, row$time))
        rows[[length(rows) + 1L]] <- row
      }
    }
  }
  do.call(rbind, lapply(rows, with_set_columns))
}

# Rows saved before the sets were measured lack their columns.
with_set_columns <- function(row) {
  for (col in c("sets", "sets_causal", "set_sizes", "causal_caught",
                "causal_total")) {
    if (!col %in% names(row)) row[[col]] <- NA
  }
  row
}

# The saved results with the rows of the designs just fitted replaced by
# `fresh`, so that a run of part of the suite extends or refreshes it: a
# design's old rows go whole, seeds it no longer has included. Rows follow
# the order of `design_names`, then seed.
merge_results <- function(saved, fresh, design_names) {
  if (is.null(fresh)) return(saved)
  if (is.null(saved)) return(fresh)
  kept <- with_set_columns(saved[!saved$design %in% fresh$design, ,
                                  drop = FALSE])
  merged <- rbind(kept, fresh[, names(kept)])
  position <- match(merged$design, c(design_names, unique(merged$design)))
  merged <- merged[order(position, merged$seed), , drop = FALSE]
  rownames(merged) <- NULL
  merged
}
