# dravik_rss() beside susieR's susie_rss() on real genotype windows with
# planted effects (susieR's N3finemapping and N2finemapping, whole and in
# halves), z-scores from marginal regressions:
#   in-sample  R = cor(X) of the same people;
#   half       R from one half of the people, z from the other half, with
#              one strong variant's allele flipped in z: rss_consistency()
#              should flag it; both methods then fit the z-scores without
#              the variants it flags.
# Writes bench/rss/results.csv (one row per locus, method and case) and
# bench/rss/flags.csv. Run from the package root:
#   R_LIBS=<lib with dravik>:/work/peers Rscript bench/rss/run.R [reps]
suppressPackageStartupMessages({library(dravik); library(susieR)})
args <- commandArgs(TRUE)
reps <- if (length(args)) as.integer(args[1]) else 10L
set.seed(20261217)
data(N3finemapping, package = "susieR")
data(N2finemapping, package = "susieR")
keep_varying <- function(X) X[, apply(X, 2, stats::sd) > 0, drop = FALSE]
g3 <- keep_varying(N3finemapping$X)
g2 <- keep_varying(N2finemapping$X)
h3 <- ceiling(ncol(g3) / 2); h2 <- ceiling(ncol(g2) / 2)
windows <- list(N3 = g3, N2 = g2,
                N3a = g3[, 1:h3], N3b = g3[, (h3 + 1):ncol(g3)],
                N2a = g2[, 1:h2], N2b = g2[, (h2 + 1):ncol(g2)])

marginal_z <- function(X, y) {
  Xc <- scale(X, scale = FALSE); yc <- y - mean(y)
  b <- drop(crossprod(Xc, yc)) / colSums(Xc^2)
  n <- nrow(X)
  res <- sum(yc^2) - b^2 * colSums(Xc^2)
  se <- sqrt(res / (n - 2) / colSums(Xc^2))
  b / se
}

# 1 to 3 causal variants explaining 10% of the variance in all
plant <- function(X) {
  p <- ncol(X)
  k <- sample(1:3, 1)
  causal <- sample.int(p, k)
  b <- numeric(p); b[causal] <- rnorm(k)
  signal <- drop(X %*% b)
  noise_sd <- sqrt(stats::var(signal) * 0.9 / 0.1)
  list(y = signal + rnorm(nrow(X), sd = noise_sd), causal = causal)
}

set_rows <- function(sets, causal) {
  if (length(sets) == 0L) return(list(n = 0, hit = 0, sizes = numeric()))
  list(n = length(sets),
       hit = sum(vapply(sets, function(s) any(s %in% causal), NA)),
       sizes = vapply(sets, length, 0))
}

# CPU seconds (user + system) of the process: the machine is shared, so
# elapsed time measures the neighbours as much as the fit; BLAS is
# single-threaded, so the two agree on an idle machine.
cpu <- function() sum(proc.time()[c("user.self", "sys.self")])

fit_both <- function(z, R, n, causal, locus, case) {
  t0 <- cpu()
  fd <- suppressWarnings(dravik_rss(z, R, n = n))
  td <- cpu() - t0
  # susie_rss() does not check R: the same fit without the check
  t0 <- cpu()
  suppressWarnings(dravik_rss(z, R, n = n, check_R = FALSE))
  tu <- cpu() - t0
  t0 <- cpu()
  fs <- suppressWarnings(suppressMessages(susie_rss(z, R, n = n)))
  ts <- cpu() - t0
  ds <- set_rows(lapply(fd$sets, `[[`, "index"), causal)
  ss <- set_rows(fs$sets$cs, causal)
  p <- length(z)
  rows <- list(
    data.frame(locus = locus, case = case, method = "dravik_rss", p = p,
               seconds = td, seconds_unchecked = tu, sets = ds$n, sets_hit = ds$hit,
               set_sizes = paste(ds$sizes, collapse = ";")),
    data.frame(locus = locus, case = case, method = "susie_rss", p = p,
               seconds = ts, seconds_unchecked = ts, sets = ss$n, sets_hit = ss$hit,
               set_sizes = paste(ss$sizes, collapse = ";")))
  pips <- data.frame(locus = locus, case = case,
                     causal = seq_len(p) %in% causal,
                     dravik_rss = unname(fd$pip), susie_rss = unname(fs$pip))
  list(rows = do.call(rbind, rows), pips = pips)
}

rows <- list(); pips <- list(); flags <- list()
for (w in names(windows)) {
  X <- windows[[w]]
  n <- nrow(X)
  R <- cor(X)
  for (r in seq_len(reps)) {
    locus <- sprintf("%s.%02d", w, r)
    sim <- plant(X)
    z <- marginal_z(X, sim$y)
    out <- fit_both(z, R, n, sim$causal, locus, "in-sample")
    rows[[length(rows) + 1]] <- out$rows
    pips[[length(pips) + 1]] <- out$pips
    # half the people for z, the other half for R; variants that vary in both
    half <- sample.int(n, n %/% 2)
    ok <- apply(X[half, ], 2, sd) > 0 & apply(X[-half, ], 2, sd) > 0
    Xa <- X[half, ok]; Xb <- X[-half, ok]
    causal <- match(sim$causal, which(ok)); causal <- causal[!is.na(causal)]
    za <- marginal_z(Xa, sim$y[half])
    Rb <- cor(Xb)
    # flip the strongest variant that is not causal, among |z| > 3
    cand <- setdiff(which(abs(za) > 3), causal)
    flipped <- if (length(cand)) cand[which.max(abs(za[cand]))] else NA
    if (!is.na(flipped)) za[flipped] <- -za[flipped]
    t0 <- cpu()
    check <- rss_consistency(za, Rb)
    tc <- cpu() - t0
    flags[[length(flags) + 1]] <- data.frame(
      locus = locus, flipped = flipped,
      flipped_z = if (is.na(flipped)) NA else za[flipped],
      flagged_flip = if (is.na(flipped)) NA else check$flagged[flipped],
      other_flags = sum(check$flagged[-flipped[!is.na(flipped)]]),
      lambda = attr(check, "lambda"), seconds = tc)
    # the workflow: leave out what rss_consistency() flags, then fit (on the
    # flipped z-scores as they are, the fits include hundreds of variants:
    # see RESULTS.md)
    kept <- which(!check$flagged)
    out <- fit_both(za[kept], Rb[kept, kept], length(half),
                    match(causal, kept)[!is.na(match(causal, kept))], locus,
                    "half, flagged left out")
    rows[[length(rows) + 1]] <- out$rows
    pips[[length(pips) + 1]] <- out$pips
    message(locus, " ", format(Sys.time(), "%H:%M:%S"), " flags ",
            sum(check$flagged), " (", round(tc, 1), " s)")
  }
}
dir <- "bench/rss"
write.csv(do.call(rbind, rows), file.path(dir, "results.csv"), row.names = FALSE)
write.csv(do.call(rbind, pips), file.path(dir, "pips.csv"), row.names = FALSE)
write.csv(do.call(rbind, flags), file.path(dir, "flags.csv"), row.names = FALSE)
