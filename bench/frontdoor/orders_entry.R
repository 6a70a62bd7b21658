# The logistic entry point (fit_logistic_alpha_remap(), a plain matrix)
# in column order, where the bound's pass trails the sweep, against a
# random permutation, where it reads X a second time after the sweep:
# CPU ms per sweep as in orders.R, n = 2000, p = 2000, orders alternated.
# Usage: R_LIBS=<lib> Rscript bench/frontdoor/orders_entry.R [rounds]
source("bench/common.R")
suppressPackageStartupMessages(library(dravik))
rounds <- as.integer(commandArgs(TRUE)[1])
if (is.na(rounds)) rounds <- 4L
n <- 2000L; p <- 2000L
d <- bench_data(n, p)
set.seed(2)
orders <- list(column = seq_len(p), random = sample.int(p))
cpu <- function(expr) {
  t <- system.time(expr, gcFirst = TRUE)
  t[["user.self"]] + t[["sys.self"]]
}
fit <- function(order, s) fit_logistic_alpha_remap(d$X, d$y01,
  update_order = order, max_iter = s, tol = 0)
res <- NULL
for (r in seq_len(rounds)) {
  floor_ms <- 8 * n * p / read_bandwidth("bench/.bandwidth", 8 * n * p) * 1e3
  for (name in names(orders)[if (r %% 2) 1:2 else 2:1]) {
    one <- min(replicate(2, cpu(fit(orders[[name]], 1))))
    many <- min(replicate(2, cpu(fit(orders[[name]], 11))))
    res <- rbind(res, data.frame(round = r, order = name,
                                 ms = (many - one) / 10 * 1e3, floor_ms = floor_ms))
  }
}
ratio <- res$ms[res$order == "random"] / res$ms[res$order == "column"]
for (o in names(orders)) {
  v <- res[res$order == o, ]
  cat(sprintf("%-7s %.2f ms (se %.2f), x floor %.2f\n", o, mean(v$ms),
              sd(v$ms) / sqrt(rounds), mean(v$ms / v$floor_ms)))
}
cat(sprintf("random / column %.3f (se %.3f)\n", mean(ratio),
            sd(ratio) / sqrt(rounds)))
