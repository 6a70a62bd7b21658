# What the front doors (dravik(), its formula method, dravik_rss()) make of
# the arguments of a call before fitting.

test_that("an argument given as NULL is its default in every front door", {
  d <- sim_linear()
  ss <- list(XtX = crossprod(scale(d$x, scale = FALSE)),
             Xty = drop(crossprod(scale(d$x, scale = FALSE), d$y - mean(d$y))),
             yty = sum((d$y - mean(d$y))^2), n = length(d$y))
  df <- data.frame(y = d$y, d$x)
  doors <- list(
    xy = function(...) dravik(d$x, d$y, ...),
    formula = function(...) dravik(y ~ ., data = df, ...),
    rss = function(...) do.call(dravik_rss, c(ss, list(...)))
  )
  for (door in names(doors)) {
    f <- doors[[door]]
    plain <- f()
    nulls <- f(max_iter = NULL, tol = NULL, refits = NULL,
               update_order = NULL, coverage = NULL)
    expect_identical(nulls$pip, plain$pip, label = door)
    expect_identical(nulls$settings, plain$settings, label = door)
    # one that no model of the call reads is refused, even as its default
    expect_error(f(gamma_shape = 2), "does not apply", label = door,
                 class = "dravik_error_argument")
    expect_error(f(maxit = 10), "Unknown argument: `maxit`", label = door,
                 class = "dravik_error_argument")
  }
})
