# The shared posterior and credible sets of default dravik() fits on the
# bench designs and on the other column sources (codes, weights,
# covariates, logistic), saved to compare two installed versions:
#   R_LIBS=<lib a> Rscript bench/frontdoor/sets_results.R a.rds
#   R_LIBS=<lib b> Rscript bench/frontdoor/sets_results.R b.rds
#   Rscript bench/frontdoor/sets_results.R --compare a.rds b.rds
args <- commandArgs(TRUE)
if (identical(args[1], "--compare")) {
  a <- readRDS(args[2])
  b <- readRDS(args[3])
  for (case in names(a)) {
    fa <- a[[case]]
    fb <- b[[case]]
    gap <- function(u, v) if (length(u) == length(v)) max(abs(u - v), 0) else Inf
    cat(sprintf(
      paste("%-16s identical %-5s pip %.1e beta %.1e sd %.1e intercept %.1e",
            "sets %s purity %.1e log_bf %.1e\n"),
      case, identical(fa, fb), gap(fa$pip, fb$pip), gap(fa$beta, fb$beta),
      gap(fa$sd, fb$sd), gap(fa$intercept, fb$intercept),
      identical(lapply(fa$sets, `[[`, "index"), lapply(fb$sets, `[[`, "index")),
      gap(vapply(fa$sets, `[[`, 0, "purity"), vapply(fb$sets, `[[`, 0, "purity")),
      gap(vapply(fa$sets, `[[`, 0, "log_bf"), vapply(fb$sets, `[[`, 0, "log_bf"))
    ))
  }
  quit(save = "no")
}
suppressPackageStartupMessages(library(dravik))
set.seed(1)
n <- 1000; p <- 2000
X <- matrix(rnorm(n * p), n, p)
X[, 2] <- X[, 1] + rnorm(n, sd = 0.2)
beta <- numeric(p)
beta[c(1, sample(3:p, 9))] <- runif(10, 0.3, 1) * sample(c(-1, 1), 10, TRUE)
y <- drop(X %*% beta) + rnorm(n)
yb <- rbinom(n, 1, plogis(drop(X %*% beta) / 2))
S <- Matrix::rsparsematrix(2000, 5000, 0.05, rand.x = function(k) rnorm(k))
sb <- numeric(5000)
sb[sample(5000, 10)] <- runif(10, 0.5, 1.5)
sy <- drop(as.numeric(S %*% sb)) + rnorm(2000)
G <- matrix(as.raw(rbinom(n * p, 2, 0.3)), n, p)
gy <- drop(matrix(as.integer(G), n)[, 1:10] %*% runif(10, 0.2, 0.5)) + rnorm(n)
path <- tempfile(fileext = ".bk")
writeBin(as.vector(X), path)
fbm <- structure(list2env(list(backingfile = path, nrow = n, ncol = p,
                               type = c(double = 8L))), class = "FBM")
w <- runif(n, 0.5, 2)
Z <- matrix(rnorm(n * 2), n, 2)
cases <- list(
  dense = function() dravik(X, y),
  sparse = function() dravik(S, sy),
  file = function() dravik(fbm, y),
  codes = function() dravik(G, gy),
  logistic = function() dravik(X, yb, family = "binomial"),
  weights = function() dravik(X, y, weights = w),
  covariates = function() dravik(X, y, covariates = Z),
  logistic_cov = function() dravik(X, yb, family = "binomial", covariates = Z),
  gamma = function() dravik(X, y, hierarchy = "gamma")
)
out <- lapply(cases, function(f) {
  fit <- suppressWarnings(f())
  list(pip = unname(fit$pip), beta = unname(fit$coefficients),
       sd = unname(fit$sd), intercept = unname(coef(fit)[1]),
       sets = fit$sets)
})
saveRDS(out, args[1])
