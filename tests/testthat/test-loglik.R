# logLik is the evidence lower bound.

test_that("the bound is on the scale of y and averages its components", {
  d <- sim_linear()
  fit <- dravik(d$x, d$y)
  ll <- logLik(fit)
  expect_s3_class(ll, "logLik")
  expect_equal(attr(ll, "df"), sum(fit$pip) + 2)
  expect_equal(attr(ll, "nobs"), 80L)
  # the density of 10 y is that of y divided by 10 in every row
  fit10 <- dravik(d$x, 10 * d$y)
  expect_equal(as.numeric(logLik(fit10)), as.numeric(ll) - 80 * log(10),
               tolerance = 1e-6)
  # an averaged fit: the evidence of the mixture with equal prior weights
  avg <- dravik(d$x, d$y, prior_grid = c(1, 2, 3))
  bounds <- avg$components$bound
  scale <- sqrt(mean((d$y - mean(d$y))^2))
  expect_equal(as.numeric(logLik(avg)),
               log(mean(exp(bounds))) - 80 * log(scale))
  b <- sim_binary()
  fb <- dravik(b$x, b$y, family = "binomial")
  expect_equal(attr(logLik(fb), "df"), sum(fb$pip) + 1)
  # a bound on the evidence is below the likelihood at its best
  ref <- glm(b$y ~ b$x, family = binomial)
  expect_lt(as.numeric(logLik(fb)), as.numeric(logLik(ref)))
})

# A linear adaptive fit samples its posterior after the factorised fit;
# with no sampler sweeps it is the factorised fit alone, whose bound is
# the one the sampled fit keeps apart.
factorised_adaptive <- function(...) {
  ns <- asNamespace("dravik")
  sweeps <- get("adaptive_sample_sweeps", envir = ns)
  unlockBinding("adaptive_sample_sweeps", ns)
  assign("adaptive_sample_sweeps", function(n, p) 0, envir = ns)
  on.exit({
    assign("adaptive_sample_sweeps", sweeps, envir = ns)
    lockBinding("adaptive_sample_sweeps", ns)
  })
  dravik(..., hierarchy = "adaptive")
}

test_that("a sampled fit keeps the factorised fit's bound apart, and methods say it was sampled", {
  fit <- dravik(mpg ~ ., data = mtcars, hierarchy = "adaptive")
  plain <- factorised_adaptive(mpg ~ ., data = mtcars)
  # the reference: the same factorised fit without the sampler
  expect_null(plain$sampling)
  expect_true(is.finite(plain$evidence))
  expect_equal(fit$sampling$factorised_evidence, as.numeric(logLik(plain)),
               tolerance = 1e-12)
  expect_equal(fit$history$factorised_elbo, plain$history$elbo,
               tolerance = 1e-12)
  expect_named(fit$history, c("spike_weight", "noise_precision",
                              "factorised_elbo"))
  expect_identical(fit$sampling[c("sweeps", "kept")],
                   list(sweeps = adaptive_sample_sweeps(32, 10),
                        kept = adaptive_sample_sweeps(32, 10) / 2))
  expect_identical(fit$evidence, NA_real_)
  expect_null(fit$raw$elbo)
  # the sampler moved the posterior off the factorised one
  expect_gt(max(abs(fit$pip - plain$pip)), 0.01)

  # every method that reads the bound or the fit's convergence, on the
  # sampled fit and on the factorised one
  sampled_line <- "Posterior then sampled: 2000 Gibbs sweeps, the last 1000"
  cases <- list(
    print = function(f) paste(utils::capture.output(print(f)), collapse = " "),
    summary = function(f) {
      paste(utils::capture.output(print(summary(f))), collapse = " ")
    },
    glance_loglik = function(f) generics::glance(f)$logLik,
    glance_posterior = function(f) generics::glance(f)$posterior
  )
  expected <- list(
    print = function(out, s) expect_identical(grepl(sampled_line, out, fixed = TRUE), s),
    summary = function(out, s) expect_identical(grepl(sampled_line, out, fixed = TRUE), s),
    glance_loglik = function(out, s) {
      if (s) expect_identical(out, NA_real_)
      else expect_equal(out, as.numeric(logLik(plain)))
    },
    glance_posterior = function(out, s) {
      expect_identical(out, if (s) "sampled" else "factorised")
    }
  )
  for (name in names(cases)) {
    expected[[name]](cases[[name]](fit), TRUE)
    expected[[name]](cases[[name]](plain), FALSE)
  }
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  expect_silent(plot(fit, which = 2))

  # methods that need the posterior's bound refuse, naming what they use
  expect_snapshot(logLik(fit), error = TRUE)
  expect_error(AIC(fit), "maximised log-likelihood")
  expect_snapshot(dravik(mpg ~ ., data = mtcars, hierarchy = "adaptive",
                         random_orders = 2), error = TRUE)
  expect_snapshot(dravik(mpg ~ ., data = mtcars, hierarchy = "adaptive",
                         prior_grid = c(1, 3)), error = TRUE)

  # the logistic adaptive prior samples too
  sampled <- dravik(am ~ ., data = mtcars, family = "binomial",
                    hierarchy = "adaptive")
  expect_true(is.na(sampled$evidence))
  expect_true(is.finite(sampled$sampling$factorised_evidence))
  expect_error(logLik(sampled), class = "dravik_error_argument")

  # the other models, and binomial counts (which keep to the factorised
  # fit), do not sample: their bounds stand
  for (other in list(dravik(mpg ~ ., data = mtcars),
                     dravik(am ~ ., data = mtcars, family = "binomial"),
                     dravik(am ~ ., data = mtcars, family = "binomial",
                            hierarchy = "adaptive", weights = rep(1:2, 16)))) {
    expect_null(other$sampling)
    expect_true(is.finite(as.numeric(logLik(other))))
    expect_identical(generics::glance(other)$posterior,
                     if (isTRUE(other$exact)) "exact" else "factorised")
  }
})
