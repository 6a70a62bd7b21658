# The weighted column moments, read in the call that opens the design.

# The weighted moments as two calls of the design's passes read them: the
# weighted sums (set-up with the weights as the response), then the
# squares centred by their means. The one call must equal this bit for bit.
moments_apart <- function(d, w) {
  d$center <- numeric(d$p)
  d$inv_scale <- rep(1, d$p)
  sums <- design_products(d, w, numeric(d$p))$zty
  d$center <- sums / sum(w)
  squares <- .Call(`_dravik_design_operation`, compiled_design(d),
                   "weighted_crossprod", list(lambda = w, v = numeric(d$n)))
  list(sums = sums, squares = squares$squares)
}

test_that("weighted moments are read with the design's opening, as two passes read them, in every storage", {
  set.seed(5)
  codes <- matrix(sample(0:2, 23 * 6, TRUE), 23, 6)
  codes[, 4] <- 1L
  # rows of weight 0; one column that varies only in them
  w <- sample(c(0, 0.5, 1, 3), 23, TRUE)
  w[1:2] <- c(0, 0)
  w[3:23] <- pmax(w[3:23], 0.5)
  codes[, 6] <- c(0L, 2L, rep(1L, 21))
  # a straight-line table (0:3, codes 0 to 2 used: narrowed to 0:2) and
  # one read through lookups
  for (table in list(0:3, c(0.5, 1, 2, -0.25))) {
    st <- design_storages(codes, table)
    v <- st$values
    center <- colSums(w * v) / sum(w)
    squares <- colSums(w * sweep(v, 2, center)^2)
    for (kind in names(st$storages)) {
      info <- paste(kind, table[4])
      storage <- st$storages[[kind]]
      d <- design_source(storage, TRUE, weights = w)
      plain <- replace(d, c("handle", "center", "inv_scale", "scale", "xtx"),
                       list(NULL))
      one <- .Call(`_dravik_design_operation`, compiled_design(plain), "open",
                   weighted_moments_args(w))
      expect_identical(one$weighted, moments_apart(d, w), info = info)
      # through a design opened already
      again <- .Call(`_dravik_design_operation`, compiled_design(d), "moments",
                     weighted_moments_args(w))
      expect_identical(again$weighted, one$weighted, info = info)
      expect_equal(one$weighted$sums, colSums(w * v), tolerance = 1e-13,
                   info = info)
      expect_equal(one$weighted$squares, squares, tolerance = 1e-12,
                   info = info)
      # the design: weighted centres, spreads and squared norms
      expect_equal(d$center, center, tolerance = 1e-13, info = info)
      expect_equal(d$inv_scale[-c(4, 6)],
                   1 / sqrt(squares[-c(4, 6)] / sum(w)), tolerance = 1e-12,
                   info = info)
      expect_identical(d$inv_scale[c(4, 6)], c(0, 0), info = info)
      # without weights, no weighted moments
      bare <- .Call(`_dravik_design_operation`, compiled_design(plain), "open",
                    NULL)
      expect_null(bare$weighted)
    }
  }
})

test_that("weighted moments are left unread where the storage is refused", {
  codes <- matrix(c(0L, 1L, 2L, 3L), 4, 2)
  # code 3 maps to NA: the refusal names it, and nothing is read past it
  fbm <- fake_fbm(codes, code256 = c(0, 1, 2, rep(NA, 253)))
  d <- design_storage(fbm)
  one <- .Call(`_dravik_design_operation`, compiled_design(d), "open",
               weighted_moments_args(c(1, 2, 1, 2)))
  expect_null(one$weighted)
  expect_error(design_source(fbm, TRUE, weights = c(1, 2, 1, 2)),
               "code table maps to NA", class = "dravik_error_argument")
  # weights of the wrong length are a fault of the caller
  dense <- design_storage(codes + 0)
  dense[c("n", "p")] <- list(4, 2)
  expect_error(.Call(`_dravik_design_operation`, compiled_design(dense),
                     "open", weighted_moments_args(1:3)),
               "one entry per row")
})

test_that("the linear models' slab start is the guess on the weighted data the fit reads", {
  # plain R: the weighted centring and spread of every column and of y,
  # rows multiplied by sqrt(w), then the mean square of the two largest
  # marginal effects less their sampling variance (slab_precision_guess())
  set.seed(11)
  n <- 60; p <- 8
  x <- matrix(rnorm(n * p), n, p)
  x[, 2] <- x[, 2] * 3 + 1
  y <- 1.5 * x[, 1] - 0.4 * x[, 2] + rnorm(n)
  w <- runif(n, 0.1, 3)
  w <- w / mean(w)
  m <- colSums(w * x) / n
  z <- sqrt(w) * sweep(x, 2, m) / rep(sqrt(colSums(w * sweep(x, 2, m)^2) / n),
                                      each = n)
  cy <- sum(w * y) / n
  sy <- sqrt(sum(w * (y - cy)^2) / n)
  tau_e <- (n - 1) / sum(w * (y - cy)^2) * sy^2
  effect <- drop(crossprod(z, sqrt(w) * (y - cy) / sy)) / colSums(z^2)
  sampling <- 1 / (tau_e * colSums(z^2))
  top <- order(effect^2, decreasing = TRUE)[1:2]
  guess <- 1 / (tau_e * mean(effect[top]^2 - sampling[top]))
  for (order in c("marginal", "natural")) {
    alpha <- dravik(x, y, weights = w, refits = 0, update_order = order)
    expect_equal(alpha$settings$slab_precision, 5 * guess, tolerance = 1e-10,
                 info = order)
    gamma <- dravik(x, y, weights = w, refits = 0, update_order = order,
                    hierarchy = "gamma")
    expect_equal(gamma$settings$gamma_shape / gamma$settings$gamma_rate,
                 2 * guess, tolerance = 1e-10, info = order)
  }
})
