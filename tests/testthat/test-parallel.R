# Fits spread over a future plan: the split into blocks, the random orders
# drawn in the main process and replayed in a worker, and averaged fits
# that come out the same under any plan.

test_that("blocks are consecutive, nearly equal, at most 32, and cover 1..n", {
  for (n in c(0, 1, 5, 32, 33, 70, 1000)) {
    blocks <- dravik:::consecutive_blocks(n)
    expect_identical(as.integer(unlist(blocks)), seq_len(n), info = n)
    expect_length(blocks, min(n, 32))
    if (n > 0) expect_lte(diff(range(lengths(blocks))), 1)
  }
})

test_that("orders drawn in sequence replay from their states and leave R's stream where sample.int() would", {
  for (kind in c("Mersenne-Twister", "L'Ecuyer-CMRG")) {
    old <- RNGkind(kind)
    set.seed(9)
    direct <- lapply(1:3, function(i) sample.int(10))
    after <- .Random.seed
    set.seed(9)
    states <- dravik:::order_states(3, 10)
    expect_identical(.Random.seed, after, info = kind)
    replayed <- lapply(states, dravik:::replay_order, p = 10)
    expect_identical(replayed, direct, info = kind)
    # replaying does not move the caller's generator
    expect_identical(.Random.seed, after, info = kind)
    RNGkind(old[1])
  }
})

test_that("averaged fits are identical under a sequential and a multisession plan", {
  d <- sim_linear()
  b <- sim_binary()
  fits <- function() {
    set.seed(4)
    list(
      dravik(d$x, d$y, random_orders = 3, prior_grid = c(1, 2.5)),
      dravik(d$x, d$y, hierarchy = "gamma", prior_grid = TRUE),
      dravik(b$x, b$y, family = "binomial", random_orders = 2)
    )
  }
  sequential <- with_plan(future::sequential, fits())
  after <- .Random.seed
  parallel <- with_plan(future::multisession, fits(), workers = 2)
  expect_identical(parallel, sequential)
  expect_identical(.Random.seed, after)
})
