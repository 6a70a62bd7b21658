# Is it the factorised posterior? The adaptive prior's own posterior,
# sampled by Gibbs (no factorisation), at the hyperparameters the
# compiled fit ends with (weights, grid, noise variance), on the folds of
# bench/accuracy/realcv.R; its predictive mean against the fit's and
# cv.glmnet's (bench/accuracy/REALCV.csv), paired over the folds.
#
#   R_LIBS=<dravik>:bench/.peers Rscript bench/adaptive/gibbs.R SETS \
#     [START] [SWEEPS]
#
# START: the fit's `start` ("sparse", default, or "lasso"), whose
# hyperparameters the sampler takes; SWEEPS (default 1000, a fifth burnt).

args <- commandArgs(trailingOnly = TRUE)
sets <- strsplit(args[1], ",")[[1]]
start <- if (length(args) >= 2) args[2] else "sparse"
sweeps <- if (length(args) >= 3) as.integer(args[3]) else 1000L
if (!dir.exists("bench/adaptive")) stop("run from the root of the package")
source("bench/accuracy/realdata.R")
suppressPackageStartupMessages(library(dravik))

# Gibbs over (component, coefficient) of every standardised predictor,
# started at `b`; returns the mean of the coefficients after burn-in.
gibbs <- function(xs, y, b, pi, grid, noise, sweeps) {
  p <- ncol(xs)
  d <- colSums(xs^2)
  r <- y - drop(xs %*% b)
  total <- numeric(p)
  kept <- 0
  lp <- log(pi)
  for (s in seq_len(sweeps)) {
    for (j in seq_len(p)) {
      xj <- xs[, j]
      rj <- sum(xj * r) + d[j] * b[j]
      prec <- d[j] + 1 / grid
      lw <- c(lp[1], lp[-1] - 0.5 * log1p(d[j] * grid) +
                0.5 * rj^2 / (noise * prec))
      w <- exp(lw - max(lw))
      k <- sample.int(length(w), 1L, prob = w)
      new <- if (k == 1L) 0 else
        stats::rnorm(1, rj / prec[k - 1], sqrt(noise / prec[k - 1]))
      r <- r - xj * (new - b[j])
      b[j] <- new
    }
    if (s > sweeps %/% 5) {
      total <- total + b
      kept <- kept + 1
    }
  }
  total / kept
}

peers <- utils::read.csv("bench/accuracy/REALCV.csv")
cat("| data | fold | fit | gibbs | glmnet | fit PIPs | gibbs nonzero share |\n")
res <- NULL
for (name in sets) {
  d <- real_datasets()[[name]]()
  folds <- make_folds(d$y, "gaussian", 5L, d$seed)
  g <- peers[peers$data == name & peers$method == "glmnet", ]
  g <- g$mse[order(g$fold)]
  for (f in 1:5) {
    split <- fold_split(d, folds, f)
    test <- split$test
    x <- split$x
    y <- split$y
    xt <- split$x_test
    fit <- suppressWarnings(dravik(x, y, hierarchy = "adaptive",
                                   start = start, credible_sets = FALSE))
    xs <- sweep(sweep(x, 2, fit$center), 2, fit$scale, "/")
    b0 <- fit$coefficients[-1] * fit$scale
    set.seed(f)
    b <- gibbs(xs, y - mean(y), b0, fit$raw$weights, fit$raw$grid,
               1 / fit$settings$noise_precision, sweeps)
    pred <- mean(y) + drop(sweep(sweep(xt, 2, fit$center), 2, fit$scale,
                                 "/") %*% b)
    v <- mean((d$y[test] - mean(d$y[test]))^2)
    row <- data.frame(data = name, fold = f,
                      fit = mean((d$y[test] - predict(fit, xt))^2) / v,
                      gibbs = mean((d$y[test] - pred)^2) / v,
                      glmnet = g[f], pips = sum(fit$pip))
    res <- rbind(res, row)
    cat(sprintf("| %s | %d | %.4f | %.4f | %.4f | %.1f |\n", name, f,
                row$fit, row$gibbs, row$glmnet, row$pips))
  }
}
for (name in sets) {
  r <- res[res$data == name, ]
  for (m in c("fit", "gibbs")) {
    dd <- r[[m]] - r$glmnet
    cat(sprintf("%s %s (start %s): %.4f, vs glmnet %+.4f +- %.4f\n", name,
                m, start, mean(r[[m]]), mean(dd), stats::sd(dd) / sqrt(5)))
  }
  dd <- r$gibbs - r$fit
  cat(sprintf("%s gibbs - fit: %+.4f +- %.4f\n", name, mean(dd),
              stats::sd(dd) / sqrt(5)))
}
