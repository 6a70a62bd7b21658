# The family a fit keeps: the stats "family" object, however it was asked
# for, and what its methods read from it.

test_that("a family asked for by name, function or object gives the same fit", {
  d <- sim_linear()
  b <- sim_binary()
  cases <- list(
    gaussian = list(data = d, ref = stats::gaussian(),
                    given = list(gaussian, gaussian(),
                                 gaussian(link = "identity"))),
    binomial = list(data = b, ref = stats::binomial(),
                    given = list(binomial, binomial(),
                                 binomial(link = "logit")))
  )
  for (name in names(cases)) {
    k <- cases[[name]]
    by_name <- dravik(k$data$x, k$data$y, family = name)
    expect_s3_class(by_name$family, "family")
    expect_identical(family(by_name), by_name$family)
    expect_true(isTRUE(all.equal(family(by_name), k$ref)), label = name)
    expect_identical(generics::glance(by_name)$family, name)
    for (given in k$given) {
      fit <- dravik(k$data$x, k$data$y, family = given)
      expect_identical(coef(fit), coef(by_name), label = name)
      expect_identical(fitted(fit), fitted(by_name), label = name)
      expect_true(isTRUE(all.equal(family(fit), k$ref)), label = name)
    }
  }
  fit_ss <- dravik_rss(XtX = crossprod(scale(d$x, scale = FALSE)),
                       Xty = drop(crossprod(scale(d$x, scale = FALSE),
                                            d$y - mean(d$y))),
                       yty = sum((d$y - mean(d$y))^2), n = length(d$y),
                       family = gaussian())
  expect_true(isTRUE(all.equal(family(fit_ss), stats::gaussian())))
})

test_that("other families, links and functions are refused naming `family`", {
  d <- sim_linear()
  expect_snapshot(error = TRUE, dravik(d$x, d$y, family = mean))
  expect_snapshot(error = TRUE, dravik(d$x, d$y, family = quasibinomial))
  expect_snapshot(error = TRUE,
                  dravik(d$x, d$y, family = gaussian(link = "log")))
  expect_snapshot(error = TRUE,
                  dravik_rss(XtX = crossprod(d$x),
                             Xty = drop(crossprod(d$x, d$y)),
                             yty = sum(d$y^2), n = length(d$y),
                             family = binomial))
})

test_that("a fit saved with its family's name still answers its methods", {
  b <- sim_binary()
  fit <- dravik(b$x, b$y, family = "binomial")
  old <- fit
  old$family <- "binomial"
  expect_true(isTRUE(all.equal(family(old), stats::binomial())))
  for (type in c("deviance", "pearson", "working", "response")) {
    expect_identical(residuals(old, type), residuals(fit, type))
  }
  expect_identical(deviance(old), deviance(fit))
  expect_identical(predict(old, type = "response"),
                   predict(fit, type = "response"))
  expect_identical(logLik(old), logLik(fit))
  # the family saved with a fit is the size of stats' own: its functions
  # keep no frame of the package (a model, the data) with them
  expect_lt(length(serialize(fit$family, NULL)),
            1.1 * length(serialize(stats::binomial(), NULL)))
})
