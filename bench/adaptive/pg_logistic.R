# The logistic adaptive prior's own posterior through the exact
# likelihood: Polya-Gamma augmentation (bench/adaptive/pg.R). Given
# omega_i ~ PG(1, eta_i) the likelihood is Gaussian in the coefficients,
# with row weights omega_i and working response (y_i - 1/2) / omega_i, so
# each coefficient's conditional under the mixture prior is the linear
# model's closed form with weighted sums; the intercept is flat. Burn-in
# (the first half): after each sweep the weights take their Monte Carlo
# EM step from the conditional responsibilities (nine pseudo-counts on the
# spike, as the package), then are held at their mean over the burn-in's
# second half. Prediction: the mean of plogis(eta) over the kept sweeps.
# Unlike gibbs_logistic.R nothing here is a bound: the chain's stationary
# law is the prior's posterior at the weights.
#
# Starts: `fit`, the package's factorised fit (its coefficients and
# weights); `even`, every coefficient 0 and the weights even over the
# spike and the slabs (mr.ash's start), so the chain begins dense.
#
#   R_LIBS=<dravik>:bench/.peers Rscript bench/adaptive/pg_logistic.R \
#     SETS [SWEEPS] [START] [FOLDS]

args <- commandArgs(trailingOnly = TRUE)
sets <- strsplit(args[1], ",")[[1]]
sweeps <- if (length(args) >= 2) as.integer(args[2]) else 400L
start <- if (length(args) >= 3) args[3] else "fit"
n_folds <- if (length(args) >= 4) as.integer(args[4]) else 5L
if (!dir.exists("bench/adaptive")) stop("run from the root of the package")
source("bench/accuracy/realdata.R")
source("bench/adaptive/pg.R")
suppressPackageStartupMessages(library(dravik))
invisible(pg_check(draws = 20000))
options(warn = 1)

log_loss <- function(y, p) {
  p <- pmin(pmax(p, 1e-6), 1 - 1e-6)
  -mean(y * log(p) + (1 - y) * log(1 - p))
}

pg_gibbs <- function(xs, y, xt, b0, b, pi, grid, sweeps, null_weight = 9) {
  n <- nrow(xs)
  p <- ncol(xs)
  K <- length(grid)
  xs2 <- xs^2
  kappa <- y - 0.5
  eta <- drop(b0 + xs %*% b)
  burn <- sweeps %/% 2
  pi_sum <- 0
  pred <- 0
  eta_test <- 0
  kept <- 0
  pip <- 0
  for (s in seq_len(sweeps)) {
    om <- rpg1(eta)
    lp <- log(pi)
    weight <- numeric(K + 1)
    # the intercept, flat: r is the working residual kappa - om * eta
    prec0 <- sum(om)
    new0 <- stats::rnorm(1, (sum(kappa) - sum(om * (eta - b0))) / prec0,
                         sqrt(1 / prec0))
    eta <- eta + new0 - b0
    b0 <- new0
    r <- kappa - om * eta
    d <- drop(crossprod(xs2, om))
    omega_s <- numeric(p)
    u <- stats::runif(p)
    for (j in seq_len(p)) {
      xj <- xs[, j]
      xr <- sum(xj * r) + d[j] * b[j]
      prec <- d[j] + 1 / grid
      lw <- lp[-1] - 0.5 * log1p(d[j] * grid) + 0.5 * xr^2 / prec
      top <- max(lw)
      psi <- exp(lw - top)
      slab <- top + log(sum(psi))
      omega <- 1 / (1 + exp(lp[1] - slab))
      psi <- psi / sum(psi)
      weight <- weight + c(1 - omega, omega * psi)
      omega_s[j] <- omega
      new <- 0
      if (u[j] < omega) {
        k <- sample.int(K, 1L, prob = psi)
        new <- stats::rnorm(1, xr / prec[k], sqrt(1 / prec[k]))
      }
      if (new != b[j]) {
        r <- r - om * xj * (new - b[j])
        b[j] <- new
      }
    }
    eta <- (kappa - r) / om
    if (s <= burn) {
      pi <- weight
      pi[1] <- pi[1] + null_weight
      pi <- pi / (p + null_weight)
      if (s > burn %/% 2) pi_sum <- pi_sum + pi
      if (s == burn) pi <- pi_sum / (burn - burn %/% 2)
    } else {
      et <- drop(b0 + xt %*% b)
      pred <- pred + stats::plogis(et)
      eta_test <- eta_test + et
      pip <- pip + omega_s
      kept <- kept + 1
    }
  }
  list(pred = pred / kept, eta = eta_test / kept, pip = pip / kept, pi = pi)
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
    grid <- fit$raw$grid
    if (start == "fit") {
      b <- fit$coefficients[-1] * fit$scale
      b0 <- fit$coefficients[1] + sum(fit$center * fit$coefficients[-1])
      pi <- fit$raw$weights
    } else {
      b <- numeric(ncol(x))
      b0 <- stats::qlogis(mean(y))
      pi <- rep(1 / (length(grid) + 1), length(grid) + 1)
    }
    set.seed(f)
    t0 <- proc.time()[["elapsed"]]
    s <- pg_gibbs(xs, y, xts, b0, b, pi, grid, sweeps)
    secs <- proc.time()[["elapsed"]] - t0
    row <- data.frame(data = name, fold = f,
                      fit = log_loss(d$y[test], predict(fit, xt,
                                                        type = "response")),
                      pg = log_loss(d$y[test], s$pred), glmnet = g[f],
                      pips_fit = sum(fit$pip), pips_pg = sum(s$pip),
                      spike = s$pi[1], eta_lo = min(s$eta),
                      eta_hi = max(s$eta), seconds = secs)
    res <- rbind(res, row)
    print(row, digits = 4)
  }
}
for (name in sets) {
  r <- res[res$data == name, ]
  for (m in c("fit", "pg")) {
    dd <- r[[m]] - r$glmnet
    cat(sprintf("%s %s (%s start, %d sweeps): %.4f, vs glmnet %+.4f +- %.4f\n",
                name, m, start, sweeps, mean(r[[m]]), mean(dd),
                stats::sd(dd) / sqrt(nrow(r))))
  }
  dd <- r$pg - r$fit
  cat(sprintf("%s pg - fit: %+.4f +- %.4f\n", name, mean(dd),
              stats::sd(dd) / sqrt(nrow(r))))
}
