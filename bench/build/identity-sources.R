# Fits whose design operations (set-up, credible-set step, exact posterior,
# lasso start) read through every column source: observation weights,
# covariates (linear and logistic), binomial counts, raw and integer codes,
# sparse columns, summary statistics; saved for comparison with another
# install: the numbers must be identical to the last bit.
#   Rscript bench/build/identity-sources.R <library> <out.rds> [problems]
args <- commandArgs(TRUE)
library(dravik, lib.loc = args[1])
problems <- if (length(args) > 2) as.integer(args[3]) else 12
numbers <- function(fit) {
  rapply(unclass(fit), function(x) x, how = "unlist",
         classes = c("numeric", "integer", "logical", "character"))
}
out <- vector("list", problems)
for (i in seq_len(problems)) {
  set.seed(2000 + i)
  n <- sample(c(60, 150, 400), 1)
  p <- sample(c(6, 12, 40), 1)
  G <- matrix(sample(0:2, n * p, TRUE), n, p)
  X <- matrix(rnorm(n * p), n, p)
  X[, 2] <- X[, 1] + rnorm(n, sd = 0.1)  # a set with two members
  b <- c(1, 0, -0.8, rep(0, p - 3))
  y <- drop(X %*% b) + rnorm(n)
  yg <- drop(G %*% b) + rnorm(n)
  y01 <- as.double(y > median(y))
  w <- runif(n, 0.5, 2)
  cv <- matrix(rnorm(n * 2), n, 2)
  trials <- sample(1:4, n, TRUE)
  succ <- rbinom(n, trials, plogis(drop(X %*% b)))
  exact <- p <= 12
  fits <- suppressWarnings(list(
    weighted = dravik(X, y, weights = w, exact = exact),
    covariates = dravik(X, y, covariates = cv, exact = exact),
    both = dravik(X, y, weights = w, covariates = cv),
    logistic_cov = dravik(X, y01, family = "binomial", covariates = cv,
                          exact = exact),
    binomial = dravik(X, cbind(succ, trials - succ), family = "binomial"),
    raw = dravik(`storage.mode<-`(G, "raw"), yg, exact = exact),
    integer = dravik(G, yg),
    sparse = dravik(Matrix::Matrix(X * (abs(X) > 1), sparse = TRUE), y),
    lasso_dense = dravik(X, y, hierarchy = "adaptive", start = "lasso"),
    lasso_codes = dravik(`storage.mode<-`(G, "raw"), yg,
                         hierarchy = "adaptive", start = "lasso"),
    rss = dravik_rss(XtX = crossprod(scale(X, scale = FALSE)),
                     Xty = drop(crossprod(scale(X, scale = FALSE),
                                          y - mean(y))),
                     n = n, yty = sum((y - mean(y))^2))))
  out[[i]] <- lapply(fits, numbers)
}
saveRDS(out, args[2])
