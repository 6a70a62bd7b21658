# Compiled calls and time per default dravik() fit (credible sets on), on
# Boston (medv ~ ., linear and logistic) and on the bench designs: dense
# doubles, a sparse dgCMatrix and the same doubles file-backed. Prints one
# CSV block; run it once per installed version to compare.
# Run from the package's root:
#   R_LIBS=<lib> Rscript bench/frontdoor/sets.R [repeats] > out.csv
suppressPackageStartupMessages(library(dravik))
repeats <- as.integer(commandArgs(TRUE)[1])
if (is.na(repeats)) repeats <- 5L

# Every .Call made while `f` runs, by the package function that made it.
# The package's functions are byte-compiled, which inlines .Call, so each
# function of the namespace that calls .Call (once per run, as they all
# do) is traced instead.
count_calls <- function(f) {
  ns <- asNamespace("dravik")
  callers <- Filter(function(name) {
    g <- get(name, envir = ns)
    is.function(g) && !is.primitive(g) &&
      any(grepl(".Call(", deparse(body(g)), fixed = TRUE))
  }, ls(ns, all.names = TRUE))
  tally <- new.env()
  for (name in callers) assign(name, 0, envir = tally)
  for (name in callers) {
    tracer <- bquote(assign(.(name), get(.(name), envir = .(tally)) + 1,
                            envir = .(tally)))
    suppressMessages(trace(name, tracer, where = ns, print = FALSE))
  }
  on.exit(for (name in callers) {
    suppressMessages(untrace(name, where = ns))
  })
  f()
  counts <- unlist(mget(callers, envir = tally))
  counts[counts > 0]
}

time_fit <- function(f) {
  seconds <- vapply(seq_len(repeats), function(i) {
    system.time(f())[["elapsed"]]
  }, 0)
  c(mean = mean(seconds), se = stats::sd(seconds) / sqrt(repeats))
}

boston <- MASS::Boston
set.seed(1)
n <- 1000; p <- 2000
X <- matrix(rnorm(n * p), n, p)
beta <- numeric(p)
beta[sample(p, 10)] <- runif(10, 0.3, 1) * sample(c(-1, 1), 10, TRUE)
y <- drop(X %*% beta) + rnorm(n)
S <- Matrix::rsparsematrix(2000, 5000, 0.05, rand.x = function(k) rnorm(k))
sb <- numeric(5000)
sb[sample(5000, 10)] <- runif(10, 0.5, 1.5)
sy <- drop(as.numeric(S %*% sb)) + rnorm(2000)
path <- tempfile(fileext = ".bk")
writeBin(as.vector(X), path)
# the fields of a bigstatsr FBM that dravik reads (bigstatsr is not needed)
fbm <- structure(list2env(list(backingfile = path, nrow = n, ncol = p,
                               type = c(double = 8L))), class = "FBM")

# a larger file (80 MB), where mapping it again costs a page fault per page
n2 <- 2000; p2 <- 5000
X2 <- matrix(rnorm(n2 * p2), n2, p2)
y2 <- drop(X2[, 1:10] %*% runif(10, 0.3, 1)) + rnorm(n2)
path2 <- tempfile(fileext = ".bk")
writeBin(as.vector(X2), path2)
rm(X2)
fbm2 <- structure(list2env(list(backingfile = path2, nrow = n2, ncol = p2,
                                type = c(double = 8L))), class = "FBM")

cases <- list(
  boston_linear = function() dravik(medv ~ ., data = boston),
  boston_logistic = function() {
    dravik(I(medv > 22) ~ ., data = boston, family = binomial())
  },
  dense = function() dravik(X, y),
  sparse = function() dravik(S, sy),
  file = function() dravik(fbm, y),
  file_large = function() dravik(fbm2, y2)
)
rows <- lapply(names(cases), function(case) {
  f <- function() suppressWarnings(cases[[case]]())
  f()  # warm
  calls <- count_calls(f)
  t <- if (repeats > 0) time_fit(f) else c(mean = NA, se = NA)
  data.frame(case = case, calls = sum(calls),
             by_function = paste(names(calls), calls, sep = "=",
                                 collapse = " "),
             seconds = t[["mean"]], se = t[["se"]])
})
utils::write.csv(do.call(rbind, rows), stdout(), row.names = FALSE)
