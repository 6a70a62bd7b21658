test_that("a flipped allele is flagged; residuals match a direct inverse", {
  set.seed(2)
  n <- 400
  x <- matrix(rnorm(n * 30), n) %*% chol(0.8^abs(outer(1:30, 1:30, "-")))
  y <- x[, 10] * 0.4 + rnorm(n)
  z <- drop(cor(x, y)) * sqrt(n)
  z[12] <- -z[12]
  check <- rss_consistency(z, cor(x))
  # the flip is the worst; the causal variable's peak may follow it
  expect_true(check$flagged[12])
  expect_identical(which.max(abs(check$residual)), 12L)
  expect_lte(sum(check$flagged), 2)
  # the conditional moments of z_j given the others, from S^-1 directly
  lambda <- 0.05
  z[12] <- -z[12]
  fixed <- rss_consistency(z, cor(x), lambda = lambda)
  expect_false(any(fixed$flagged))
  S <- (cor(x) + lambda * diag(30)) / (1 + lambda)
  P <- solve(S)
  expect_equal(fixed$residual, drop(P %*% z) / sqrt(diag(P)), tolerance = 1e-8)
  j <- 5
  expect_equal(fixed$expected[j],
               drop(S[j, -j] %*% solve(S[-j, -j], z[-j])), tolerance = 1e-8)
  expect_identical(attr(fixed, "lambda"), lambda)
})
