# The methods' outputs on a set of fits, saved to compare two installs of
# dravik (the same script run against each library):
#   R_LIBS=/tmp/lib-main  Rscript bench/methods/outputs.R /tmp/methods-main.rds
#   R_LIBS=/tmp/lib-shape Rscript bench/methods/outputs.R /tmp/methods-shape.rds
#   Rscript bench/methods/compare.R /tmp/methods-main.rds /tmp/methods-shape.rds
suppressPackageStartupMessages(library(dravik))
out_file <- commandArgs(TRUE)[1]

set.seed(11)
n <- 120; p <- 15
x <- matrix(rnorm(n * p), n, p, dimnames = list(NULL, paste0("v", 1:p)))
y <- drop(x[, 1:3] %*% c(1.5, -1, 0.8) + rnorm(n))
yb <- rbinom(n, 1, plogis(x[, 1] - x[, 2]))
w <- runif(n, 0.5, 2)
cov <- cbind(age = rnorm(n), sex = rbinom(n, 1, 0.5))
trials <- rpois(n, 4) + 1
succ <- rbinom(n, trials, plogis(x[, 1]))
df <- data.frame(y = y, yb = yb, x[, 1:6], off = rnorm(n))
newx <- x[1:7, ]
newdf <- df[1:7, ]

fits <- list(
  alpha = function() dravik(x, y),
  gamma = function() dravik(x, y, hierarchy = "gamma"),
  adaptive = function() dravik(x, y, hierarchy = "adaptive"),
  weighted = function() dravik(x, y, weights = w),
  covariates = function() dravik(x, y, covariates = cov),
  logistic = function() dravik(x, yb, family = "binomial"),
  logistic_obj = function() dravik(x, yb, family = binomial(link = "logit")),
  logistic_adaptive = function() dravik(x, yb, family = binomial,
                                        hierarchy = "adaptive"),
  logistic_weighted = function() dravik(x, yb, family = "binomial", weights = w),
  logistic_cov = function() dravik(x, yb, family = "binomial",
                                   covariates = cov),
  counts = function() dravik(x, cbind(succ, trials - succ),
                             family = "binomial"),
  formula_offset = function() dravik(y ~ . - yb - off + offset(off), data = df),
  formula_logistic = function() dravik(factor(yb) ~ . - y - off, data = df,
                                       family = binomial()),
  averaged = function() {
    set.seed(3)
    dravik(x, yb, family = "binomial", random_orders = 2, prior_grid = c(1, 3))
  },
  rss = function() dravik_rss(XtX = crossprod(scale(x, scale = FALSE)),
                              Xty = drop(crossprod(scale(x, scale = FALSE),
                                                   y - mean(y))),
                              yty = sum((y - mean(y))^2), n = n)
)

quiet <- function(expr) suppressWarnings(suppressMessages(expr))
attempt <- function(f) tryCatch(quiet(f()), error = function(e) {
  paste("error:", conditionMessage(e))
})

outputs <- lapply(names(fits), function(name) {
  fit <- quiet(fits[[name]]())
  formula_fit <- !is.null(fit$terms)
  nd <- if (formula_fit) newdf else newx
  rss <- inherits(fit, "dravik_rss")
  list(
    coef = coef(fit), sd = fit$sd, pip = fit$pip,
    fitted = attempt(function() fitted(fit)),
    residuals = lapply(c(deviance = "deviance", pearson = "pearson",
                         working = "working", response = "response"),
                       function(t) attempt(function() residuals(fit, type = t))),
    logLik = attempt(function() logLik(fit)),
    deviance = attempt(function() deviance(fit)),
    sigma = attempt(function() sigma(fit)),
    nobs = attempt(function() nobs(fit)),
    df.residual = attempt(function() df.residual(fit)),
    vcov = attempt(function() vcov(fit)),
    family = attempt(function() unclass(family(fit))[c("family", "link")]),
    predict = lapply(c(link = "link", response = "response", class = "class"),
                     function(t) list(
      own = attempt(function() predict(fit, type = t)),
      own_se = attempt(function() predict(fit, type = t, se.fit = TRUE)),
      new = if (!rss) attempt(function() predict(fit, nd, type = t,
                                                 covariates = cov[1:7, ])),
      new_se = if (!rss) attempt(function() predict(fit, nd, type = t,
                                                    se.fit = TRUE,
                                                    covariates = cov[1:7, ])))),
    confint = attempt(function() confint(fit)),
    tidy = attempt(function() as.data.frame(generics::tidy(fit))),
    glance = attempt(function() as.data.frame(generics::glance(fit))),
    # without the formula's terms, whose environment differs from run to run
    augment = if (!rss) attempt(function() {
      a <- as.data.frame(generics::augment(fit))
      attr(a, "terms") <- NULL
      a
    }),
    print = utils::capture.output(print(fit)),
    summary = utils::capture.output(print(summary(fit)))
  )
})
names(outputs) <- names(fits)
saveRDS(outputs, out_file)
