# Argument conversion at its edges: objects whose "dim" attribute lies,
# compact (ALTREP) vectors, and R errors raised mid-conversion.

test_that("a matrix whose dim attribute lies is refused, not read past its end", {
  lies <- list(
    more_rows = lying_dim(rnorm(200), c(1000L, 3L)),
    one_short = lying_dim(rnorm(23), c(8L, 3L)),
    negative = lying_dim(rnorm(24), c(-8L, -3L)),
    missing = lying_dim(rnorm(24), c(NA_integer_, 3L)),
    empty = lying_dim(rnorm(24), c(0L, 3L)),
    integer = lying_dim(1:20, c(8L, 3L))
  )
  for (model in models) {
    for (name in names(lies)) {
      expect_error(call_entry(model, X = lies[[name]]), "Not a matrix.",
                   fixed = TRUE, class = "Rcpp::not_a_matrix",
                   info = paste(model, name))
    }
  }
})

test_that("compact sequences give the same fit as ordinary vectors", {
  # 1:8 and seq_len() are compact; adding 0L or 0 makes ordinary copies.
  for (model in models) {
    compact <- call_entry(model, X = matrix(as.double(1:24), 8, 3),
                          mu = 1:3, update_order = 0:2,
                          y = if (model == "logistic") rep(0:1, 4) else 1:8)
    plain <- call_entry(model, X = matrix(as.double(1:24), 8, 3),
                        mu = 1:3 + 0L, update_order = 0:2 + 0,
                        y = if (model == "logistic") rep(0:1, 4) + 0 else 1:8 + 0)
    expect_identical(compact, plain, info = model)
  }
})

test_that("a warning made an error mid-conversion ends the call cleanly", {
  z <- complex(real = c(0.1, 0.2, 0.3), imaginary = 1)
  old <- options(warn = 2)
  on.exit(options(old))
  for (model in models) {
    mu <- rnorm(3)
    mu_before <- mu + 0
    expect_error(call_entry(model, mu = mu, omega = z),
                 "imaginary parts discarded")
    expect_error(call_entry(model, X = matrix(z, 3, 1), mu = mu[1],
                            omega = 0.5, update_order = 0, y = c(0, 1, 0)),
                 "imaginary parts discarded")
    expect_identical(mu, mu_before)
  }
  options(warn = 0)
  # Without the option the same call warns and fits the real parts.
  expect_warning(fit <- call_entry("gamma", omega = z),
                 "imaginary parts discarded")
  expect_identical(fit, call_entry("gamma", omega = Re(z)))
})

test_that("R running out of vector memory while the result is built is R's error", {
  args <- entry_args("logistic", n = 1, p = 2e6, max_iter = 1)
  # Fill R's vector heap up to its current size, then cap it 2 MB above:
  # the four 16 MB columns of the result cannot fit.
  heap <- gc()[2, ]
  filler <- numeric(max(0, heap[[4]] - heap[[2]] - 1) * 2^20 / 8)
  mem.maxVSize(heap[[4]] + 2)
  on.exit(mem.maxVSize(Inf))
  expect_error(do.call(.Call, args), "vector memory exhausted")
  rm(filler)
  mem.maxVSize(Inf)
  expect_identical(dim(do.call(.Call, args)$mu), c(2e6L, 1L))
})
