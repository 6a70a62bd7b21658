# The logistic sweep of the front door in three visiting orders: the
# default marginal one, a random permutation (what `random_orders` and
# `update_order = "random"` visit) and the natural 1:p, CPU ms per sweep
# as (time of 11 sweeps - time of 1) / 10 (best of 2 each), no refit, no
# credible sets; dense doubles, p = 2000, n in {200, 2000, 20000}. The
# orders alternate within each round, beside the bandwidth probe
# (bench/.bandwidth, built from bench/bandwidth.c) reading as many bytes
# as X has.
# Usage: R_LIBS=<lib> Rscript bench/frontdoor/orders.R [rounds] [n...]
source("bench/common.R")
suppressPackageStartupMessages(library(dravik))
args <- commandArgs(TRUE)
rounds <- if (length(args) >= 1) as.integer(args[1]) else 4L
ns <- if (length(args) >= 2) as.integer(args[-1]) else c(200L, 2000L, 20000L)
p <- 2000L
cpu <- function(expr) {
  t <- system.time(expr, gcFirst = TRUE)
  t[["user.self"]] + t[["sys.self"]]
}
rows <- list()
for (n in ns) {
  d <- bench_data(n, p)
  set.seed(2)
  orders <- list(marginal = "marginal", random = sample.int(p),
                 natural = seq_len(p))
  fit <- function(order, s) {
    suppressWarnings(dravik(d$X, d$y01, family = "binomial", max_iter = s,
                            tol = 0, refits = 0, coef_tol = FALSE,
                            credible_sets = FALSE, update_order = order))
  }
  fit("marginal", 1)
  for (r in seq_len(rounds)) {
    bw <- read_bandwidth("bench/.bandwidth", 8 * n * p)
    floor_ms <- 8 * n * p / bw * 1e3
    for (name in names(orders)[c(r %% 3, (r + 1) %% 3, (r + 2) %% 3) + 1]) {
      one <- min(replicate(2, cpu(fit(orders[[name]], 1))))
      many <- min(replicate(2, cpu(fit(orders[[name]], 11))))
      rows[[length(rows) + 1]] <- data.frame(
        n = n, round = r, order = name, sweep_ms = (many - one) / 10 * 1e3,
        floor_ms = floor_ms)
    }
    cat(sprintf("n %d round %d done, floor %.2f ms, load %s\n", n, r,
                floor_ms, load_average()))
  }
}
res <- do.call(rbind, rows)
res$x_floor <- res$sweep_ms / res$floor_ms
out <- Sys.getenv("ORDERS_OUT")
if (nzchar(out)) saveRDS(res, out)
# paired by round: each order over the marginal one
for (n in unique(res$n)) {
  s <- res[res$n == n, ]
  m <- s[s$order == "marginal", ]
  for (o in unique(s$order)) {
    v <- s[s$order == o, ]
    ratio <- v$sweep_ms / m$sweep_ms[match(v$round, m$round)]
    cat(sprintf("n %5d %-8s %7.2f ms (se %.2f)  x floor %.2f  / marginal %.3f (se %.3f)\n",
                n, o, mean(v$sweep_ms), sd(v$sweep_ms) / sqrt(nrow(v)),
                mean(v$x_floor), mean(ratio), sd(ratio) / sqrt(length(ratio))))
  }
}
