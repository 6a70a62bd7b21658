# The section of ?dravik on parallel fits, kept apart from dravik.R so
# that the function's file stays small.

#' @section Parallel fits:
#' The averaged fits are independent of one another, and with the
#' future.apply package installed they run on whatever [future::plan()] is
#' set: `future::plan(future::multisession)` spreads them over the cores of
#' this machine; `cluster` and `future.batchtools` plans over other
#' machines. The first fit of every grid value runs first, then every
#' random order. Without future.apply, or under the default sequential
#' plan, they run one after another. The result is identical whatever the
#' plan: the random orders are drawn in the main process, one after another
#' as without a plan (so `set.seed()` repeats them), and the workers replay
#' them from the generator's saved state; the fits are then averaged in
#' fixed blocks, whatever the number of workers. Each worker holds a copy
#' of the standardised `x`; the fits it returns are folded into one
#' running average per block, of at most 32 blocks. A `multisession` or
#' `cluster` plan sends that copy to every worker (seconds for a few
#' hundred MB), worth it when the fits take longer; on one machine,
#' `future::plan(future::multicore)` (forked workers; not on Windows nor in
#' RStudio) shares `x` instead.
#'
#' For many data sets (one per locus, trait or study) use [dravik_many()],
#' which runs one fit per data set on the same plan.
#'
#' @rdname dravik
#' @name dravik
NULL
