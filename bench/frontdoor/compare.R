# The fits of the front door on the accuracy benchmark's quick designs (all
# seeds) and on a few options of the suite (weights, covariates, sparse and
# coded x, summary statistics), saved so that two builds can be compared.
#   R_LIBS=<lib> Rscript bench/frontdoor/compare.R save <file.rds>
#   Rscript bench/frontdoor/compare.R diff <before.rds> <after.rds>
args <- commandArgs(trailingOnly = TRUE)
if (args[1] == "diff") {
  a <- readRDS(args[2])
  b <- readRDS(args[3])
  worst <- function(f) max(unlist(Map(function(x, y) max(abs(f(x) - f(y)), na.rm = TRUE),
                                      a, b[names(a)])))
  rows <- do.call(rbind, lapply(names(a), function(k) data.frame(
    fit = k, pip = max(abs(a[[k]]$pip - b[[k]]$pip)),
    coef = max(abs(a[[k]]$coef - b[[k]]$coef), na.rm = TRUE),
    sweeps = paste(a[[k]]$sweeps, "->", b[[k]]$sweeps))))
  print(rows[order(-rows$pip), ][1:min(15, nrow(rows)), ], row.names = FALSE)
  cat(sprintf("fits %d; largest |PIP| difference %.3g; largest |coef| difference %.3g\n",
              nrow(rows), worst(function(f) f$pip), worst(function(f) f$coef)))
  quit(save = "no")
}
here <- "bench/accuracy"
source(file.path(here, "designs.R"))
suppressPackageStartupMessages(library(dravik))
keep <- function(fit) list(pip = unname(fit$pip), coef = unname(coef(fit)),
                           sweeps = fit$total_sweeps)
fit_quiet <- function(...) suppressMessages(suppressWarnings(dravik(...)))
out <- list()
for (d in Filter(function(d) d$quick && is.null(d$data), suite())) {
  for (seed in seq_len(d$seeds)) {
    dat <- simulate_design(d, seed)
    variants <- if (d$family == "gaussian") {
      list(alpha_remap = list(hierarchy = "alpha_remap"),
           gamma = list(hierarchy = "gamma"),
           adaptive = list(hierarchy = "adaptive"),
           own_rule = list(coef_tol = FALSE),
           grid = list(hierarchy = "gamma", prior_grid = TRUE),
           orders = list(random_orders = 4))
    } else {
      list(binomial = list(), factorised = list(credible_sets = FALSE,
                                                refits = 0),
           coef_tol = list(coef_tol = 1e-4), orders = list(random_orders = 4))
    }
    for (v in names(variants)) {
      set.seed(seed)
      fit <- do.call(fit_quiet, c(list(dat$x, dat$y, family = d$family),
                                  variants[[v]]))
      out[[sprintf("%s/%d/%s", d$name, seed, v)]] <- keep(fit)
    }
  }
}
set.seed(2)
n <- 300; p <- 80
x <- matrix(rnorm(n * p), n, p)
y <- drop(x[, 1:4] %*% c(1, -1, 0.5, 0.5)) + rnorm(n)
yb <- rbinom(n, 1, plogis(drop(x[, 1:4] %*% c(1, -1, 0.5, 0.5))))
w <- runif(n, 0.5, 2)
z <- matrix(rnorm(n * 2), n, 2)
codes <- matrix(sample(0:2, n * p, TRUE), n, p)
yc <- drop(codes[, 1:3] %*% c(0.5, -0.5, 0.4)) + rnorm(n)
extra <- list(
  weights = function() fit_quiet(x, y, weights = w),
  weights_gamma = function() fit_quiet(x, y, weights = w, hierarchy = "gamma"),
  weights_binomial = function() fit_quiet(x, yb, weights = round(w * 2),
                                          family = "binomial"),
  covariates = function() fit_quiet(x, y, covariates = z),
  covariates_binomial = function() fit_quiet(x, yb, covariates = z,
                                             family = "binomial"),
  sparse = function() fit_quiet(Matrix::Matrix(x * (abs(x) > 1),
                                               sparse = TRUE), y),
  codes = function() fit_quiet(codes, yc),
  refits3 = function() fit_quiet(x, y, refits = 3),
  boston = function() fit_quiet(medv ~ ., data = MASS::Boston),
  boston_binomial = function() fit_quiet(I(medv > 25) ~ ., data = MASS::Boston,
                                         family = "binomial"),
  rss = function() suppressWarnings(dravik_rss(
    z = drop(crossprod(scale(x), y - mean(y))) / sqrt(n), R = cor(x), n = n))
)
for (k in names(extra)) out[[k]] <- keep(extra[[k]]())
saveRDS(out, args[2])
cat(length(out), "fits saved to", args[2], "\n")
