# Would the linear model's fix (Gibbs sweeps after the factorised fit,
# Monte Carlo EM on the weights) carry over to the logistic adaptive
# prior? A plain-R prototype through the quadratic bound: given the
# bound's xi the likelihood is Gaussian in the coefficients (curvature
# 2 lambda(xi) per row), so each coefficient has the linear model's
# closed-form conditional; the intercept is flat. Burn-in (the first
# half): after each sweep the weights take their EM step from the
# conditional responsibilities (nine pseudo-counts on the spike, as the
# package) and xi^2 moves towards the draw's squared linear predictor;
# both are then held at their means over the burn-in's second half. The
# prediction is the mean over the kept sweeps of plogis(eta) at the draws.
# Folds as realcv.R's (stratified); paired with cv.glmnet's rows.
#
#   R_LIBS=<dravik>:bench/.peers Rscript bench/adaptive/gibbs_logistic.R \
#     SETS [SWEEPS] [FOLDS]

args <- commandArgs(trailingOnly = TRUE)
sets <- strsplit(args[1], ",")[[1]]
sweeps <- if (length(args) >= 2) as.integer(args[2]) else 400L
n_folds <- if (length(args) >= 3) as.integer(args[3]) else 5L
if (!dir.exists("bench/adaptive")) stop("run from the root of the package")
source("bench/accuracy/realdata.R")
suppressPackageStartupMessages(library(dravik))

log_loss <- function(y, p) {
  p <- pmin(pmax(p, 1e-6), 1 - 1e-6)
  -mean(y * log(p) + (1 - y) * log(1 - p))
}
lambda_of <- function(xi) {
  ifelse(xi < 1e-6, 1 / 8, tanh(xi / 2) / (4 * xi))
}

gibbs_logistic <- function(xs, y, xt, b0, b, pi, grid, sweeps,
                           null_weight = 9) {
  n <- nrow(xs)
  p <- ncol(xs)
  K <- length(grid)
  eta <- drop(b0 + xs %*% b)
  xi2 <- eta^2
  burn <- sweeps %/% 2
  pi_sum <- 0
  xi_sum <- 0
  pred <- 0
  kept <- 0
  pip <- 0
  k_y <- y - 0.5
  for (s in seq_len(sweeps)) {
    lam <- lambda_of(sqrt(xi2))
    weight <- numeric(K + 1)
    lp <- log(pi)
    # the intercept, flat
    prec0 <- 2 * sum(lam)
    r0 <- sum(k_y) - 2 * sum(lam * (eta - b0))
    new0 <- stats::rnorm(1, r0 / prec0, sqrt(1 / prec0))
    eta <- eta + new0 - b0
    b0 <- new0
    omega_s <- numeric(p)
    for (j in seq_len(p)) {
      xj <- xs[, j]
      d <- 2 * sum(lam * xj^2)
      xr <- sum(xj * k_y) - 2 * sum(lam * xj * (eta - xj * b[j]))
      prec <- d + 1 / grid
      lw <- lp[-1] - 0.5 * log1p(d * grid) + 0.5 * xr^2 / prec
      top <- max(lw)
      slab <- top + log(sum(exp(lw - top)))
      omega <- stats::plogis(slab - lp[1])
      psi <- exp(lw - top)
      psi <- psi / sum(psi)
      weight <- weight + c(1 - omega, omega * psi)
      omega_s[j] <- omega
      new <- 0
      if (stats::runif(1) < omega) {
        k <- sample.int(K, 1L, prob = psi)
        new <- stats::rnorm(1, xr / prec[k], sqrt(1 / prec[k]))
      }
      eta <- eta + xj * (new - b[j])
      b[j] <- new
    }
    if (s <= burn) {
      pi <- weight
      pi[1] <- pi[1] + null_weight
      pi <- pi / (p + null_weight)
      xi2 <- 0.8 * xi2 + 0.2 * eta^2
      if (s > burn %/% 2) {
        pi_sum <- pi_sum + pi
        xi_sum <- xi_sum + xi2
      }
      if (s == burn) {
        m <- burn - burn %/% 2
        pi <- pi_sum / m
        xi2 <- xi_sum / m
      }
    } else {
      pred <- pred + stats::plogis(drop(b0 + xt %*% b))
      pip <- pip + omega_s
      kept <- kept + 1
    }
  }
  list(pred = pred / kept, pip = pip / kept, pi = pi)
}

peers <- utils::read.csv("bench/accuracy/REALCV.csv")
res <- NULL
for (name in sets) {
  d <- real_datasets()[[name]]()
  folds <- make_folds(d$y, "binomial", 5L, d$seed)
  g <- peers[peers$data == name & peers$method == "glmnet", ]
  g <- g$log_loss[order(g$fold)]
  for (f in seq_len(n_folds)) {
    split <- fold_split(d, folds, f)
    test <- split$test
    x <- split$x
    y <- split$y
    xt <- split$x_test
    fit <- suppressWarnings(dravik(x, y, family = "binomial",
                                   hierarchy = "adaptive",
                                   credible_sets = FALSE))
    xs <- sweep(sweep(x, 2, fit$center), 2, fit$scale, "/")
    xts <- sweep(sweep(xt, 2, fit$center), 2, fit$scale, "/")
    b <- fit$coefficients[-1] * fit$scale
    b0 <- fit$coefficients[1] + sum(fit$center * fit$coefficients[-1])
    set.seed(f)
    t0 <- proc.time()[["elapsed"]]
    s <- gibbs_logistic(xs, y, xts, b0, b, fit$raw$weights, fit$raw$grid,
                        sweeps)
    secs <- proc.time()[["elapsed"]] - t0
    row <- data.frame(data = name, fold = f,
                      fit = log_loss(d$y[test], predict(fit, xt,
                                                        type = "response")),
                      gibbs = log_loss(d$y[test], s$pred), glmnet = g[f],
                      pips_fit = sum(fit$pip), pips_gibbs = sum(s$pip),
                      spike = s$pi[1], seconds = secs)
    res <- rbind(res, row)
    print(row)
  }
}
for (name in sets) {
  r <- res[res$data == name, ]
  for (m in c("fit", "gibbs")) {
    dd <- r[[m]] - r$glmnet
    cat(sprintf("%s %s: %.4f, vs glmnet %+.4f +- %.4f\n", name, m,
                mean(r[[m]]), mean(dd), stats::sd(dd) / sqrt(nrow(r))))
  }
  dd <- r$gibbs - r$fit
  cat(sprintf("%s gibbs - fit: %+.4f +- %.4f\n", name, mean(dd),
              stats::sd(dd) / sqrt(nrow(r))))
}
