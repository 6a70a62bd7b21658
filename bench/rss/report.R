# Summarises bench/rss/run.R's csv files: per case and method, AUPRC (PIPs
# pooled over the loci), the share of reported 95% sets holding a causal
# variant, the median set size and the median seconds per locus, each with
# a bootstrap standard error over loci (500 resamples); and the allele-flip
# flags. Run from the package root: Rscript bench/rss/report.R
dir <- "bench/rss"
res <- read.csv(file.path(dir, "results.csv"), stringsAsFactors = FALSE)
pips <- read.csv(file.path(dir, "pips.csv"), stringsAsFactors = FALSE)
flags <- read.csv(file.path(dir, "flags.csv"), stringsAsFactors = FALSE)
set.seed(1)

# average precision: the area under the precision-recall steps
auprc <- function(score, truth) {
  o <- order(score, decreasing = TRUE)
  truth <- truth[o]
  hits <- cumsum(truth)
  sum((hits / seq_along(truth))[truth]) / sum(truth)
}

boot_se <- function(loci, stat, B = 500) {
  sd(replicate(B, stat(sample(loci, replace = TRUE))))
}

metrics <- function(case, method) {
  r <- res[res$case == case & res$method == method, ]
  pp <- pips[pips$case == case, ]
  loci <- unique(r$locus)
  by_locus <- split(pp, pp$locus)
  rows <- split(r, r$locus)
  stat_auprc <- function(l) {
    d <- do.call(rbind, by_locus[l])
    auprc(d[[method]], d$causal)
  }
  stat_hit <- function(l) {
    d <- do.call(rbind, rows[l])
    sum(d$sets_hit) / max(sum(d$sets), 1)
  }
  sizes <- function(l) {
    s <- unlist(lapply(rows[l], function(d) strsplit(d$set_sizes, ";")[[1]]))
    as.numeric(s[nzchar(s)])
  }
  stat_size <- function(l) median(sizes(l))
  stat_time <- function(l) median(do.call(rbind, rows[l])$seconds)
  stat_unchecked <- function(l) {
    median(do.call(rbind, rows[l])$seconds_unchecked)
  }
  f <- function(stat) sprintf("%.3f (%.3f)", stat(loci), boot_se(loci, stat))
  data.frame(case = case, method = method, loci = length(loci),
             AUPRC = f(stat_auprc), sets = sum(r$sets),
             sets_with_causal = f(stat_hit), median_set_size = f(stat_size),
             median_seconds = f(stat_time),
             without_check_R = f(stat_unchecked))
}

out <- do.call(rbind, lapply(unique(res$case), function(case) {
  do.call(rbind, lapply(c("dravik_rss", "susie_rss"), metrics, case = case))
}))
print(out, row.names = FALSE)
cat("\nTime ratio (susie_rss / dravik_rss, medians per locus):\n")
for (case in unique(res$case)) {
  d <- res[res$case == case, ]
  cat(sprintf("  %s: %.1f (%.1f without check_R)\n", case,
              median(d$seconds[d$method == "susie_rss"]) /
                median(d$seconds[d$method == "dravik_rss"]),
              median(d$seconds[d$method == "susie_rss"]) /
                median(d$seconds_unchecked[d$method == "dravik_rss"])))
}
cat("\nMedian CPU seconds by locus size:\n")
for (w in c("p > 700", "p <= 700")) {
  d <- res[if (w == "p > 700") res$p > 700 else res$p <= 700, ]
  cat(sprintf("  %s: dravik_rss %.3f (%.3f without check_R), susie_rss %.3f\n",
              w, median(d$seconds[d$method == "dravik_rss"]),
              median(d$seconds_unchecked[d$method == "dravik_rss"]),
              median(d$seconds[d$method == "susie_rss"])))
}
f <- flags[!is.na(flags$flipped), ]
cat(sprintf(paste0("\nHalf-sample LD, one allele flipped (|z| > 3, not causal): ",
                   "flagged in %d of %d loci (%.0f%%); other variants flagged ",
                   "per locus: mean %.2f; median lambda %.3g; median %.2f s\n"),
            sum(f$flagged_flip), nrow(f), 100 * mean(f$flagged_flip),
            mean(f$other_flags), median(f$lambda), median(f$seconds)))
