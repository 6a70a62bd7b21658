# Where the linear default's inclusion probabilities are underconfident,
# and why: the default fits of the simulated linear designs on seeds the
# reported run and the tuning never use (2001 on), against fits of the
# same data at the hyperparameters that generated it (the true share of
# causal predictors, slab variance and noise), changed one at a time.
#
#   Rscript bench/accuracy/calibration_linear.R fit VARIANT [SEEDS]
#   Rscript bench/accuracy/calibration_linear.R report VARIANT...
#
# `fit` writes /tmp/calibration_linear/VARIANT.rds (one row per predictor
# and fit, and one row per fit of the hyperparameters it ended with);
# `report` prints, per variant, the pooled PIP bins, the largest gap (bins
# above 0.1 of at least 20 predictors) with its binomial sd and a
# bootstrap sd over fits, the log score of the PIPs, and per family.
# SEEDS (default 10) is the number of seeds of the small designs; the
# large ones (p >= 5000, or 50 effects) get a third of them.
#
# Variants: default, gamma (the front door's defaults for each
# hierarchy); oracle_gamma (the gamma hierarchy with the slab pinned at
# the true slab precision, the true noise, the true number of effects as
# the prior, no refit); true_pi, true_slab, true_noise (the default gamma
# fit with one of them set to the truth); and any variant added below.

here <- "bench/accuracy"
if (!dir.exists(here)) stop("run from the root of the package")
for (f in c("designs", "metrics")) source(file.path(here, paste0(f, ".R")))
suppressPackageStartupMessages(library(dravik))
out_dir <- "/tmp/calibration_linear"
dir.create(out_dir, showWarnings = FALSE)

linear <- Filter(function(d) d$family == "gaussian", suite())
large <- function(d) d$p >= 5000 || d$k >= 50

# the generating hyperparameters on the fit's scale: the slab precision is
# relative to the noise precision, on standardised columns
truth_of <- function(d, dat) {
  vx <- mean(apply(dat$x, 2, stats::var))
  list(k = d$k, noise_precision = 1 / dat$noise_sd^2,
       slab_precision = dat$noise_sd^2 / vx)
}

pinned <- 1e6
weak_odds <- function(p) {
  k <- min(2, p / 3)
  k / (p - k)
}
variants <- list(
  default = function(dat, t) list(),
  gamma = function(dat, t) list(hierarchy = "gamma"),
  oracle_gamma = function(dat, t) list(
    hierarchy = "gamma", expected_predictors = t$k,
    noise_precision = t$noise_precision, refits = 0,
    gamma_shape = pinned, gamma_rate = pinned / t$slab_precision),
  true_pi = function(dat, t) list(hierarchy = "gamma",
                                  expected_predictors = t$k),
  true_slab = function(dat, t) list(
    hierarchy = "gamma", gamma_shape = pinned,
    gamma_rate = pinned / t$slab_precision),
  true_noise = function(dat, t) list(hierarchy = "gamma",
                                     noise_precision = t$noise_precision,
                                     refits = 0),
  # the default's prior odds, held as odds (a Beta prior of weight one
  # instead of p draws), updated once, twice, three times
  weak1 = function(dat, t) list(prior_odds = weak_odds(ncol(dat$x))),
  weak2 = function(dat, t) list(prior_odds = weak_odds(ncol(dat$x)),
                                refits = 2),
  weak3 = function(dat, t) list(prior_odds = weak_odds(ncol(dat$x)),
                                refits = 3),
  weak1_gamma = function(dat, t) list(hierarchy = "gamma",
                                      prior_odds = weak_odds(ncol(dat$x)))
)

# weakN[_gamma]: the default's prior odds held as odds, N refits
variant_args <- function(name, dat, t) {
  if (!is.null(variants[[name]])) return(variants[[name]](dat, t))
  m <- regmatches(name, regexec("^refits([0-9]+)(_gamma)?$", name))[[1]]
  if (length(m)) {
    return(c(list(refits = as.integer(m[2])),
             if (nzchar(m[3])) list(hierarchy = "gamma")))
  }
  m <- regmatches(name, regexec("^weak([0-9]+)(_gamma)?$", name))[[1]]
  if (!length(m)) stop("no variant ", name)
  c(list(prior_odds = weak_odds(ncol(dat$x)), refits = as.integer(m[2])),
    if (nzchar(m[3])) list(hierarchy = "gamma"))
}

fit_variant <- function(name, n_seeds) {
  rows <- list()
  fits <- list()
  for (d in linear) {
    seeds <- 2000L + seq_len(if (large(d)) max(1L, n_seeds %/% 3L) else n_seeds)
    for (s in seeds) {
      dat <- simulate_design(d, s)
      t <- truth_of(d, dat)
      args <- variant_args(name, dat, t)
      set.seed(s + 100000L)
      fit <- suppressWarnings(do.call(dravik, c(list(dat$x, dat$y), args)))
      truth <- seq_len(ncol(dat$x)) %in% dat$causal
      rows[[length(rows) + 1L]] <- data.frame(
        design = d$name, group = d$group, seed = s, j = seq_along(truth),
        pip = unname(fit$pip), causal = truth)
      fits[[length(fits) + 1L]] <- data.frame(
        design = d$name, seed = s, k = d$k, p = d$p,
        prior_inclusion = fit$settings$prior_inclusion,
        true_inclusion = d$k / d$p, sum_pip = sum(fit$pip),
        slab_precision = if (!is.null(fit$raw$tau_b)) fit$raw$tau_b else NA,
        true_slab = t$slab_precision,
        noise_precision = fit$settings$noise_precision,
        true_noise = t$noise_precision,
        auprc = average_precision(fit$pip, truth),
        sweeps = fit$total_sweeps,
        error = mean((stats::predict(fit, dat$x_test) - dat$y_test)^2) /
          dat$noise_sd^2)
    }
    message(name, " ", d$name)
  }
  saveRDS(list(pips = do.call(rbind, rows), fits = do.call(rbind, fits)),
          file.path(out_dir, paste0(name, ".rds")))
}

gap_of <- function(pips) {
  counts <- calibration_counts(pips$pip, pips$causal)
  calibration_summary(rbind(counts))
}

report_variant <- function(name) {
  r <- readRDS(file.path(out_dir, paste0(name, ".rds")))
  pips <- r$pips
  cat(sprintf("\n== %s: %d fits\n", name, nrow(r$fits)))
  s <- gap_of(pips)
  print(data.frame(bin = utils::head(sprintf("%.1f-%.1f",
                                             calibration_breaks[-7],
                                             calibration_breaks[-1]), 6),
                   n = s$count, mean_pip = round(s$mean_pip, 3),
                   share = round(s$share, 3)), row.names = FALSE)
  fit_id <- paste(pips$design, pips$seed)
  ids <- unique(fit_id)
  by_fit <- split(seq_len(nrow(pips)), fit_id)
  set.seed(1)
  boot <- replicate(200, {
    take <- unlist(by_fit[sample(ids, replace = TRUE)], use.names = FALSE)
    gap_of(pips[take, ])$max_gap
  })
  p <- pmin(pmax(pips$pip, 1e-6), 1 - 1e-6)
  score <- -tapply(ifelse(pips$causal, log(p), log(1 - p)), fit_id, sum)
  cat(sprintf(paste0("largest gap %.3f (binomial sd %.3f, bootstrap sd over ",
                     "fits %.3f); log score per fit %.2f (se %.2f)\n"),
              s$max_gap, s$max_gap_se, stats::sd(boot), mean(score),
              stats::sd(score) / sqrt(length(score))))
  for (g in unique(pips$group)) {
    gs <- gap_of(pips[pips$group == g, ])
    cat(sprintf("  %-20s gap %.3f (sd %.3f)\n", g, gs$max_gap, gs$max_gap_se))
  }
  f <- r$fits
  agg <- stats::aggregate(cbind(prior_inclusion / true_inclusion,
                                slab_precision / true_slab,
                                noise_precision / true_noise, auprc,
                                sweeps, error) ~ design,
                          data = f, FUN = mean)
  names(agg) <- c("design", "pi/true", "slab_prec/true", "noise_prec/true",
                  "auprc", "sweeps", "error")
  print(format(agg, digits = 3), row.names = FALSE)
  invisible(r)
}

args <- commandArgs(trailingOnly = TRUE)
if (length(args) >= 2 && args[1] == "fit") {
  fit_variant(args[2], if (length(args) >= 3) as.integer(args[3]) else 10L)
} else if (length(args) >= 2 && args[1] == "report") {
  for (v in args[-1]) report_variant(v)
} else {
  stop("usage: calibration_linear.R fit VARIANT [SEEDS] | report VARIANT...")
}
