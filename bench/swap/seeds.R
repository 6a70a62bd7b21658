# Mixing of the linear adaptive sampler on the real genotypes, with and
# without the exchanges of near-copies: each split is fitted with two
# sampler seeds, and the PIPs' disagreement between the seeds (the sum
# and the largest of |PIP_seed1 - PIP_seed2| over the predictors) is the
# Monte Carlo error of one fit. A chain left on one copy shows as a large
# disagreement.
#
#   R_LIBS=<dravik>:bench/.peers Rscript bench/swap/seeds.R [window ...]
#
# Default windows 0 (no exchanges) and 30. Writes bench/swap/seeds.csv.
args <- commandArgs(trailingOnly = TRUE)
windows <- if (length(args)) as.numeric(args) else c(0, 30)
source("bench/accuracy/designs.R")
suppressPackageStartupMessages(library(dravik))
set <- function(name, value) utils::assignInNamespace(name, value, "dravik")
designs <- Filter(function(d) identical(d$group, "linear real genotypes"),
                  real_suite())
rows <- list()
for (d in designs) {
  for (split in seq_len(d$seeds)) {
    dat <- real_finemapping(d$data, d$trait, split)
    for (w in windows) {
      set("adaptive_swap_window", w)
      pips <- lapply(1:2, function(s) {
        set("adaptive_seed", s)
        # the sampled PIPs, before the credible-set step reshapes them
        unname(dravik(dat$x, dat$y, hierarchy = "adaptive",
                      credible_sets = FALSE)$pip)
      })
      diff <- abs(pips[[1]] - pips[[2]])
      rows[[length(rows) + 1L]] <- data.frame(
        design = d$name, split = split, window = w, sum_diff = sum(diff),
        max_diff = max(diff))
      message(sprintf("%s split %d window %g: sum %.3f max %.3f", d$name,
                      split, w, sum(diff), max(diff)))
    }
  }
}
res <- do.call(rbind, rows)
utils::write.csv(res, "bench/swap/seeds.csv", row.names = FALSE)
for (w in windows) {
  r <- res[res$window == w, ]
  cat(sprintf("window %g: sum |dPIP| %.3f (se %.3f), max |dPIP| %.3f (se %.3f), %d splits\n",
              w, mean(r$sum_diff), sd(r$sum_diff) / sqrt(nrow(r)),
              mean(r$max_diff), sd(r$max_diff) / sqrt(nrow(r)), nrow(r)))
}
