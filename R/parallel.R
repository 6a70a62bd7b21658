# Independent fits spread over the user's future plan. With future.apply
# installed they run through future_lapply() on whatever future::plan()
# the user set (sequential, multisession, cluster, batchtools, ...);
# without it, one after another. Nothing here draws a random number in a
# worker, so the results are the same under any plan and without future.

# lapply(X, FUN, ...), through future_lapply() when future.apply is
# installed and there is more than one element. One future per worker, so that data
# passed in `...` (a design matrix) travels to each worker once. `seed` is
# future.apply's `future.seed`: NULL where the tasks draw no random
# numbers.
fit_map <- function(X, FUN, ..., seed = NULL) {
  if (length(X) > 1L && requireNamespace("future.apply", quietly = TRUE)) {
    future.apply::future_lapply(X, FUN, ..., future.seed = seed,
                                future.scheduling = 1,
                                future.packages = "dravik")
  } else {
    lapply(X, FUN, ...)
  }
}

# Splits 1..n into at most `most` consecutive blocks of nearly equal size.
# The split depends on n only, never on the number of workers, so sums
# taken block by block and then across blocks add up in the same order
# under any plan.
consecutive_blocks <- function(n, most = 32L) {
  if (n == 0L) return(list())
  count <- min(n, most)
  unname(split(seq_len(n), rep(seq_len(count), diff(round(
    seq(0, n, length.out = count + 1L)
  )))))
}

# The state of R's generator before each of `count` draws of a random
# order of 1..p, drawn here one after another so that R's stream moves on
# exactly as if the orders had been drawn in sequence; replay_order() gives
# the order back from its state anywhere, so no order is held in memory.
order_states <- function(count, p) {
  env <- globalenv()
  if (count > 0L && !exists(".Random.seed", env, inherits = FALSE)) {
    set.seed(NULL)
  }
  lapply(seq_len(count), function(i) {
    state <- get(".Random.seed", env, inherits = FALSE)
    sample.int(p)
    state
  })
}

# The order drawn from `state`, leaving the caller's generator as it was.
replay_order <- function(state, p) {
  env <- globalenv()
  old <- if (exists(".Random.seed", env, inherits = FALSE)) {
    get(".Random.seed", env, inherits = FALSE)
  }
  on.exit(if (is.null(old)) {
    rm(".Random.seed", envir = env)
  } else {
    assign(".Random.seed", old, envir = env)
  })
  assign(".Random.seed", state, envir = env)
  sample.int(p)
}
