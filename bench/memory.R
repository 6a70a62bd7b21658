# Extra peak memory of one fit beyond X, measured in a fresh R process:
# prints the peak resident size reached during the fit minus the resident
# size just before it, in bytes.
# Usage: Rscript bench/memory.R MODEL HOW [n p]
#   MODEL: gamma, alpha or logistic; HOW: call (the .Call entry point),
#   function (the low-level exported R function, with its argument checks)
#   or front (the front door dravik(), which standardises x).
args <- commandArgs(TRUE)
here <- dirname(sub("^--file=", "", grep("^--file=", commandArgs(FALSE),
                                          value = TRUE)))
source(file.path(here, "common.R"))
suppressPackageStartupMessages(library(dravik))
model <- args[1]
how <- args[2]
n <- if (length(args) >= 4) as.numeric(args[3]) else 2000
p <- if (length(args) >= 4) as.numeric(args[4]) else 10000
d <- bench_data(n, p)
sweeps <- 5
order0 <- as.double(seq_len(p) - 1)
fit <- switch(paste(model, how),
  "gamma call" = function() .Call(dravik:::`_dravik_fit_linear_gamma_hierarchy`,
    d$X, d$y, rep(0, p), rep(0.5, p), 1, 1, 1, 1, 1, order0, sweeps, -1),
  "alpha call" = function() .Call(dravik:::`_dravik_fit_linear_alpha_remap`,
    d$X, d$y, rep(0, p), rep(0.5, p), 1, 1, 1, 1, 1, 1, order0, sweeps, -1),
  "logistic call" = function() .Call(
    dravik:::`_dravik_fit_logistic_alpha_remap`, d$X, d$y01, rep(0, p),
    rep(0.5, p), 1, 1, order0, 1, 1, 1, sweeps, -1),
  "gamma function" = function()
    fit_linear_gamma_hierarchy(d$X, d$y, max_iter = sweeps, tol = 0),
  "alpha function" = function()
    fit_linear_alpha_remap(d$X, d$y, max_iter = sweeps, tol = 0),
  "logistic function" = function()
    fit_logistic_alpha_remap(d$X, d$y01, max_iter = sweeps, tol = 0),
  "gamma front" = function() suppressWarnings(
    dravik(d$X, d$y, hierarchy = "gamma", max_iter = sweeps, tol = 0)),
  "alpha front" = function() suppressWarnings(
    dravik(d$X, d$y, max_iter = sweeps, tol = 0)),
  "logistic front" = function() suppressWarnings(
    dravik(d$X, d$y01, family = "binomial", max_iter = sweeps, tol = 0)),
  stop("unknown model or way of calling: ", model, " ", how)
)
invisible(gc())
# Writing 5 to clear_refs resets the peak (VmHWM) to the current size.
cat("5", file = "/proc/self/clear_refs")
start <- status_bytes("VmRSS")
result <- fit()
cat(sprintf("%.0f\n", status_bytes("VmHWM") - start))
