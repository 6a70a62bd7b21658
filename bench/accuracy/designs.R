# The data the accuracy benchmark fits: simulated designs that stress
# variable selection, and real genotypes with known causal variants.
# Each generator returns training and held-out data and the truth.

# Independent standard normal predictors.
x_independent <- function(n, p) matrix(stats::rnorm(n * p), n, p)

# Genotype-like predictors: allele counts 0/1/2 in blocks of neighbours in
# strong linkage disequilibrium, the correlation structure that makes
# fine-mapping hard. Each haplotype is an AR(1) Gaussian walk along the
# block, thresholded at the allele frequency; a block's correlation is
# drawn between 0.9 and 0.99, so that neighbours are often near copies.
x_genotype <- function(n, p, block = 50) {
  maf <- stats::runif(p, 0.05, 0.5)
  cut <- stats::qnorm(1 - maf)
  rho <- rep(stats::runif(ceiling(p / block), 0.9, 0.99), each = block)
  x <- matrix(0, n, p)
  for (h in 1:2) {
    z <- stats::rnorm(n)
    for (j in seq_len(p)) {
      z <- if ((j - 1) %% block == 0) {
        stats::rnorm(n)
      } else {
        rho[j] * z + sqrt(1 - rho[j]^2) * stats::rnorm(n)
      }
      x[, j] <- x[, j] + (z > cut[j])
    }
  }
  x
}

# One simulated data set. `effect` sets the signal: the proportion of the
# response's variance explained (linear) or the sd of the linear predictor
# (logistic). Effects are Normal, so some are too small to find, as in real
# data. The held-out rows come from the same generator and the same
# truth.
simulate_design <- function(d, seed, n_test = 1000) {
  set.seed(seed)
  gen <- switch(d$structure, independent = x_independent,
                genotype = x_genotype)
  x <- gen(d$n + n_test, d$p)
  # causal predictors must vary in the training rows
  varies <- which(apply(x[seq_len(d$n), , drop = FALSE], 2, stats::var) > 0)
  causal <- sort(sample(varies, d$k))
  beta <- numeric(d$p)
  beta[causal] <- stats::rnorm(d$k)
  signal <- drop(x[, causal, drop = FALSE] %*% beta[causal])
  signal <- signal - mean(signal)
  if (d$family == "gaussian") {
    noise_sd <- stats::sd(signal) * sqrt((1 - d$effect) / d$effect)
    y <- signal + stats::rnorm(length(signal), sd = noise_sd)
    beta <- beta
  } else {
    scale <- d$effect / stats::sd(signal)
    beta <- beta * scale
    y <- stats::rbinom(length(signal), 1, stats::plogis(signal * scale))
    noise_sd <- NA_real_
  }
  train <- seq_len(d$n)
  list(x = x[train, ], y = y[train], x_test = x[-train, ],
       y_test = y[-train], causal = causal, beta = beta,
       noise_sd = noise_sd)
}

# Real genotypes (574 people, about 1000 variants in strong linkage
# disequilibrium) with traits simulated from known causal variants,
# shipped by susieR. Two thirds of the people train, the rest are held
# out.
real_finemapping <- function(name, trait, seed) {
  env <- new.env()
  utils::data(list = name, package = "susieR", envir = env)
  d <- get(name, env)
  set.seed(seed)
  n <- nrow(d$X)
  train <- sort(sample.int(n, round(2 * n / 3)))
  beta <- d$true_coef[, trait]
  list(x = d$X[train, ], y = d$Y[train, trait], x_test = d$X[-train, ],
       y_test = d$Y[-train, trait], causal = which(beta != 0), beta = beta,
       noise_sd = sqrt(d$residual_variance[trait]))
}

# The suite. A family is a structure and a response; the goal is judged
# per family. `seeds` is the number of repeats, fewer for the largest
# designs; `quick` marks the designs of a development run.
design <- function(name, family, structure, n, p, k, effect, seeds,
                   quick = FALSE) {
  list(name = name, family = family, structure = structure, n = n, p = p,
       k = k, effect = effect, seeds = seeds, quick = quick,
       group = paste(if (family == "gaussian") "linear" else "logistic",
                     structure))
}

suite <- function() {
  list(
    design("lin-ind-1", "gaussian", "independent", 100, 100, 1, 0.2, 10,
           quick = TRUE),
    design("lin-ind-10", "gaussian", "independent", 500, 1000, 10, 0.5, 5),
    design("lin-ind-50", "gaussian", "independent", 1000, 2000, 50, 0.6, 3),
    design("lin-ind-tall", "gaussian", "independent", 2000, 500, 20, 0.3, 3),
    design("lin-geno-1", "gaussian", "genotype", 500, 1000, 1, 0.05, 10),
    design("lin-geno-5", "gaussian", "genotype", 500, 1000, 5, 0.2, 5,
           quick = TRUE),
    design("lin-geno-20", "gaussian", "genotype", 1000, 5000, 20, 0.4, 3),
    design("lin-geno-wide", "gaussian", "genotype", 500, 20000, 10, 0.3, 2),
    design("lin-geno-50", "gaussian", "genotype", 2000, 2000, 50, 0.5, 2),
    design("log-ind-5", "binomial", "independent", 500, 200, 5, 2, 5,
           quick = TRUE),
    design("log-ind-10", "binomial", "independent", 1000, 2000, 10, 2, 3),
    design("log-geno-5", "binomial", "genotype", 1000, 1000, 5, 1.5, 3,
           quick = TRUE),
    design("log-geno-20", "binomial", "genotype", 2000, 5000, 20, 2, 2)
  )
}

# Ten train/test splits per trait: with two or three causal variants, one
# split's area swings with the split and with a method's random start.
real_suite <- function() {
  real <- function(data, trait) {
    list(name = sprintf("%s-%d", data, trait), family = "gaussian",
         structure = "real genotypes", data = data, trait = trait,
         n = 383, p = if (data == "N3finemapping") 1001 else 1002,
         k = if (data == "N3finemapping") 3 else 2, seeds = 10,
         quick = data == "N3finemapping" && trait == 1,
         group = "linear real genotypes")
  }
  list(real("N3finemapping", 1), real("N3finemapping", 2),
       real("N2finemapping", 1), real("N2finemapping", 2))
}
