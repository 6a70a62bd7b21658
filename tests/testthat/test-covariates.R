# Covariates held in every model: their coefficients against lm()/glm()
# given the predictors' part, the projection against plain R, and every
# storage and weighting giving one fit.


test_that("covariates are never selected and their coefficients are the lm/glm fit given the predictors", {
  d <- covariate_fixture()
  cases <- list(gaussian = list(y = d$y, family = "gaussian"),
                gamma = list(y = d$y, family = "gaussian", hierarchy = "gamma"),
                binomial = list(y = d$yb, family = "binomial"))
  for (name in names(cases)) {
    a <- cases[[name]]
    fit <- do.call(dravik, c(list(d$x, a$y, covariates = d$cov),
                             a[setdiff(names(a), "y")]))
    expect_named(fit$pip, paste0("x", 1:30))
    expect_identical(names(fit$covariates$coefficients), c("age", "sex"))
    expect_gt(fit$pip[3], 0.99)
    xb <- drop(d$x %*% coef(fit)[names(fit$pip)])
    ref <- if (name == "binomial") {
      glm(a$y ~ d$cov + offset(xb), family = binomial)
    } else {
      lm(I(a$y - xb) ~ d$cov)
    }
    expect_equal(unname(c(coef(fit)[1], fit$covariates$coefficients)),
                 unname(coef(ref)), tolerance = 1e-6, info = name)
    se <- sqrt(diag(vcov(ref)))[-1]
    if (name == "binomial") {
      expect_equal(unname(fit$covariates$sd), unname(se), tolerance = 1e-6)
    }
    expect_equal(unname(fit$linear.predictors),
                 unname(xb + drop(cbind(1, d$cov) %*% coef(ref))),
                 tolerance = 1e-6, info = name)
  }
  # no predictor in play: the covariates' least-squares fit itself
  fit0 <- dravik(d$x[, 1:3] * 0 + rnorm(600), d$y0, covariates = d$cov,
                 expected_predictors = 0.01)
  expect_lt(max(fit0$pip), 0.2)
  ls <- coef(lm(d$y0 ~ d$cov))
  expect_equal(unname(fit0$covariates$coefficients), unname(ls[-1]),
               tolerance = 0.02)
})

test_that("the projected design reads as (I - QQ')Z on every kernel set", {
  d <- covariate_fixture(n = 37, p = 6)
  model <- dravik:::dravik_model("gaussian", "alpha_remap", NULL)
  w <- rep(c(0, 1, 2), length.out = 37)
  for (weights in list(NULL, w)) for (path in kernel_paths()) on_kernels(path, {
    info <- paste(path, is.null(weights))
    s <- dravik:::fit_data(dravik:::design_storage(d$x), model, TRUE, weights,
                           d$cov)
    rw <- if (is.null(weights)) rep(1, 37) else weights
    center <- colSums(rw * d$x) / sum(rw)
    centred <- sweep(d$x, 2, center)
    spread <- sqrt(colSums(rw * centred^2) / sum(rw))
    z <- sqrt(rw) * sweep(centred, 2, spread, "/")
    cc <- sqrt(rw) * sweep(d$cov, 2, colSums(rw * d$cov) / sum(rw))
    q <- qr.Q(qr(cc))
    z <- z - q %*% crossprod(q, z)
    expect_equal(s$xtx, colSums(z * z), tolerance = 1e-10, info = info)
    v <- rnorm(37)
    expect_equal(dravik:::design_crossprod(s, v), drop(crossprod(z, v)),
                 tolerance = 1e-10, info = info)
    b <- rnorm(6)
    expect_equal(dravik:::design_times(s, b), drop(z %*% b),
                 tolerance = 1e-10, info = info)
    expect_equal(dravik:::z_columns(s, c(2, 5)), z[, c(2, 5)],
                 tolerance = 1e-10, info = info)
    # a sweep's walk: dots with the running predictor, the sum of t
    visits <- c(0:5, 2)
    deltas <- rnorm(7)
    bs <- runif(7)
    t0 <- runif(37) * (rw > 0)
    walk <- .Call(dravik:::`_dravik_design_operation`,
                  dravik:::compiled_design(s), "walk",
                  list(w = b, visits = visits, deltas = deltas, b = bs,
                       t = t0))
    ref_v <- drop(z %*% b)
    ref_dot <- numeric(7)
    for (i in seq_along(visits)) {
      zj <- z[, visits[i] + 1]
      ref_dot[i] <- sum(zj * ref_v)
      ref_v <- ref_v + deltas[i] * zj
    }
    expect_equal(walk$dots, ref_dot, tolerance = 1e-10, info = info)
    expect_equal(walk$xw, ref_v, tolerance = 1e-10, info = info)
    expect_equal(sum(walk$t),
                 sum(t0) + sum(bs * colSums(z * z)[visits + 1]),
                 tolerance = 1e-10, info = info)
  })
})

test_that("covariates give one fit on every storage, and weights the repeated rows' fit", {
  d <- covariate_fixture()
  codes <- matrix(sample(0:2, 200 * 10, TRUE), 200, 10)
  y <- d$y0 + codes[, 2]
  yb <- rbinom(200, 1, plogis(-3 + 0.05 * d$cov[, 1] + codes[, 2]))
  # whole-number weights of mean 1 (weights are scaled to mean 1)
  w <- sample(rep(c(0, 2, 1, 1), 50))
  rows <- rep(seq_len(200), w)
  for (family in c("gaussian", "binomial")) {
    response <- if (family == "binomial") yb else y
    dense <- dravik(codes + 0, response, family = family, covariates = d$cov)
    for (x in list(Matrix::Matrix(codes + 0, sparse = TRUE),
                   structure(as.raw(codes), dim = dim(codes)))) {
      other <- dravik(x, response, family = family, covariates = d$cov)
      expect_equal(other[c("coefficients", "pip", "sd", "covariates")],
                   dense[c("coefficients", "pip", "sd", "covariates")],
                   tolerance = 1e-8, info = family)
    }
    weighted <- dravik(codes + 0, response, family = family,
                       covariates = d$cov, weights = w)
    repeated <- dravik(codes[rows, ] + 0, response[rows], family = family,
                       covariates = d$cov[rows, ])
    expect_equal(weighted[c("coefficients", "pip", "sd", "sets")],
                 repeated[c("coefficients", "pip", "sd", "sets")],
                 tolerance = 1e-7, info = family)
    expect_equal(weighted$covariates$coefficients,
                 repeated$covariates$coefficients, tolerance = 1e-7)
  }
})

test_that("formula covariates follow subset and na.action, and predict() reads them", {
  d <- covariate_fixture()
  df <- data.frame(y = d$y, d$x[, 1:5], age = d$cov[, 1], sex = d$cov[, 2])
  df$age[4] <- NA
  fit <- dravik(y ~ X1 + X2 + X3 + X4 + X5, data = df,
                covariates = ~ age + sex, subset = sex >= 0)
  expect_identical(nobs(fit), 199L)
  keep <- -4
  ref <- dravik(as.matrix(df[keep, 2:6]), df$y[keep],
                covariates = as.matrix(df[keep, c("age", "sex")]))
  expect_equal(unname(coef(fit)), unname(coef(ref)), tolerance = 1e-10)
  expect_equal(predict(fit, newdata = df[1:3, ]),
               fit$linear.predictors[1:3], tolerance = 1e-10)
  expect_equal(predict(ref, newx = as.matrix(df[1:3, 2:6]),
                       covariates = df[1:3, c("age", "sex")]),
               ref$linear.predictors[1:3], tolerance = 1e-10,
               ignore_attr = TRUE)
  expect_snapshot(error = TRUE, {
    predict(ref, newx = as.matrix(df[1:3, 2:6]))
    dravik(d$x, d$y, covariates = d$cov[1:10, ])
    dravik(d$x, d$y, covariates = cbind(d$cov, one = 1))
    dravik(d$x, d$y, covariates = cbind(d$cov, twice = 2 * d$cov[, 1]))
  })
})

test_that("formula covariates are coded for new rows as for the fit's rows", {
  df <- transform(mtcars, cyl = factor(cyl), am = factor(am))
  # each case: a covariate formula whose coding depends on the fit's rows
  # (poly()'s basis, a factor's levels), the fit's subset, and new rows
  # that would be coded otherwise on their own
  cases <- list(
    list(cov = ~ poly(qsec, 2), keep = rep(TRUE, 32), new = 1:3),
    list(cov = ~ am, keep = rep(TRUE, 32), new = 1:3),
    list(cov = ~ cyl, keep = df$cyl != "8", new = c(3, 8)),
    list(cov = ~ cyl + poly(qsec, 2), keep = df$cyl != "8", new = 1)
  )
  for (case in cases) {
    fit <- dravik(mpg ~ wt + hp, data = df, covariates = case$cov,
                  subset = case$keep)
    used <- df[case$keep, ]
    # the same fit from the matrix of lm()'s coding of the fit's rows
    z <- model.matrix(lm(update(case$cov, mpg ~ .), data = df,
                         subset = case$keep))[, -1, drop = FALSE]
    ref <- dravik(as.matrix(used[c("wt", "hp")]), used$mpg, covariates = z)
    expect_equal(unname(coef(fit)), unname(coef(ref)), tolerance = 1e-10)
    expect_equal(predict(fit, newdata = df[case$new, ]),
                 fitted(fit)[rownames(df)[case$new]], tolerance = 1e-10)
  }
  # a data frame of covariates: new rows' factor coded by the fit's levels
  x <- as.matrix(mtcars[c("wt", "hp")])
  cov <- data.frame(trans = factor(ifelse(mtcars$am == 1, "manual", "auto")),
                    qsec = mtcars$qsec)
  fit <- dravik(x, mtcars$mpg, covariates = cov)
  rows <- c(1, 3, 5)
  trans <- as.character(cov$trans[rows])
  news <- list(
    reordered = factor(trans, levels = c("manual", "auto")),
    character = trans,
    one_level = factor(trans[1:2])
  )
  for (new in news) {
    keep <- rows[seq_along(new)]
    out <- predict(fit, newx = x[keep, ],
                   covariates = data.frame(trans = new, qsec = cov$qsec[keep]))
    expect_equal(out, fitted(fit)[keep], tolerance = 1e-10)
  }
  # a matrix of covariates is matched by column name, as newx is
  held <- cbind(a = mtcars$am, q = mtcars$drat)
  by_name <- dravik(x, mtcars$mpg, covariates = held)
  expect_equal(predict(by_name, newx = x[rows, 2:1],
                       covariates = held[rows, 2:1]),
               fitted(by_name)[rows], tolerance = 1e-10)
  # a number as a factor would take other columns than the fit's
  as_factor <- data.frame(trans = cov$trans[rows], qsec = factor(cov$qsec[rows]))
  formula_fit <- dravik(mpg ~ wt + hp, data = mtcars, covariates = ~ qsec)
  expect_snapshot(error = TRUE, {
    predict(fit, newx = x[rows, ], covariates = as_factor)
    predict(formula_fit, newdata = transform(mtcars[rows, ], qsec = factor(qsec)))
  })
})

test_that("rows with a missing covariate leave the frame and predict NA", {
  aq <- airquality
  fit <- dravik(Ozone ~ Temp + Wind, data = aq, covariates = ~ Solar.R)
  # coef() is intercept, covariates, predictors: the plain-R design
  design <- function(d) cbind(1, d$Solar.R, d$Temp, d$Wind)
  used <- aq[stats::complete.cases(aq[c("Ozone", "Solar.R", "Temp", "Wind")]), ]
  expect_identical(nobs(fit), nrow(used))
  expect_identical(rownames(model.frame(fit)), rownames(used))
  expect_equal(dim(model.matrix(fit)), c(nrow(used), 3L))
  # the fit's own rows, and new rows with NA in a covariate or a predictor
  se_by_hand <- function(d) sqrt(rowSums((design(d) %*% vcov(fit)) * design(d)))
  own <- predict(fit, se.fit = TRUE)
  expect_equal(unname(own$se.fit), se_by_hand(used), tolerance = 1e-10)
  new <- aq[1:6, ]
  new$Temp[1] <- NA
  out <- predict(fit, newdata = new, se.fit = TRUE)
  na <- !stats::complete.cases(new[c("Solar.R", "Temp", "Wind")])
  expect_identical(unname(is.na(out$fit)), na)
  expect_equal(unname(out$fit[!na]), drop(design(new[!na, ]) %*% coef(fit)),
               tolerance = 1e-10)
  expect_equal(unname(out$se.fit[!na]), se_by_hand(new[!na, ]),
               tolerance = 1e-10)
  expect_length(predict(fit, newdata = new, na.action = na.omit), sum(!na))
  expect_snapshot(error = TRUE,
                  predict(fit, newdata = new[c("Temp", "Wind")]))
  skip_if_not_installed("generics")
  expect_equal(generics::augment(fit)$.fitted, unname(fitted(fit)))
})

test_that("print and summary list the covariates apart from the predictors", {
  d <- covariate_fixture()
  fit <- dravik(d$x[, 1:5], d$y, covariates = d$cov)
  out <- capture.output(print(fit))
  expect_match(out, "Covariates held in every model \\(2\\): age, sex",
               all = FALSE)
  s <- summary(fit)
  expect_identical(rownames(s$covariates), c("age", "sex"))
  expect_equal(s$covariates$estimate, unname(fit$covariates$coefficients))
  expect_match(capture.output(print(s)), "Covariates, held in every model",
               all = FALSE)
  expect_null(summary(dravik(d$x[, 1:5], d$y))$covariates)
})
