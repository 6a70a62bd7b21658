# Seconds a default dravik() fit spends in its shared-inclusion and
# credible-set step (share_posterior()) beside the whole fit, on the bench
# designs of sets.R; mean and standard error over `repeats` fits.
# Run from the package's root, once per installed version:
#   R_LIBS=<lib> Rscript bench/frontdoor/sets_step.R [repeats]
suppressPackageStartupMessages(library(dravik))
repeats <- as.integer(commandArgs(TRUE)[1])
if (is.na(repeats)) repeats <- 5L
set.seed(1)
n <- 1000; p <- 2000
X <- matrix(rnorm(n * p), n, p)
beta <- numeric(p)
beta[sample(p, 10)] <- runif(10, 0.3, 1) * sample(c(-1, 1), 10, TRUE)
y <- drop(X %*% beta) + rnorm(n)
yb <- rbinom(n, 1, plogis(drop(X %*% beta) / 2))
S <- Matrix::rsparsematrix(2000, 5000, 0.05, rand.x = function(k) rnorm(k))
sb <- numeric(5000)
sb[sample(5000, 10)] <- runif(10, 0.5, 1.5)
sy <- drop(as.numeric(S %*% sb)) + rnorm(2000)
path <- tempfile(fileext = ".bk")
writeBin(as.vector(X), path)
fbm <- structure(list2env(list(backingfile = path, nrow = n, ncol = p,
                               type = c(double = 8L))), class = "FBM")
cases <- list(
  dense = function() dravik(X, y),
  logistic = function() dravik(X, yb, family = "binomial"),
  sparse = function() dravik(S, sy),
  file = function() dravik(fbm, y)
)
ns <- asNamespace("dravik")
step <- new.env()
original <- get("share_posterior", envir = ns)
timed <- function(...) {
  t0 <- proc.time()[["elapsed"]]
  on.exit(step$seconds <- step$seconds + proc.time()[["elapsed"]] - t0)
  original(...)
}
unlockBinding("share_posterior", ns)
assign("share_posterior", timed, envir = ns)
se <- function(x) stats::sd(x) / sqrt(length(x))
rows <- lapply(names(cases), function(case) {
  f <- function() suppressWarnings(cases[[case]]())
  f()
  t <- t(vapply(seq_len(repeats), function(i) {
    step$seconds <- 0
    total <- system.time(f())[["elapsed"]]
    c(total = total, step = step$seconds)
  }, c(total = 0, step = 0)))
  data.frame(case = case, fit = mean(t[, "total"]), fit_se = se(t[, "total"]),
             step = mean(t[, "step"]), step_se = se(t[, "step"]))
})
utils::write.csv(do.call(rbind, rows), stdout(), row.names = FALSE)
