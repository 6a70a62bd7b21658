# mtcars `mpg ~ .` with hierarchy = "adaptive" over the sampler's seeds 1
# to 10, against the exact posterior at each fit's own weights, grid and
# noise variance (every component vector enumerated over the spike and the
# slabs whose weight is above 1e-12, 3^10 of them here).
#   R_LIBS=<dravik> Rscript bench/adaptive/mtcars_seeds.R [seeds]   (from the
#   package's root)
suppressPackageStartupMessages(library(dravik))
seeds <- as.integer(commandArgs(TRUE)[1])
if (is.na(seeds)) seeds <- 10L
ns <- asNamespace("dravik")
set_seed <- function(value) {
  unlockBinding("adaptive_seed", ns)
  assign("adaptive_seed", value, envir = ns)
  lockBinding("adaptive_seed", ns)
}
X <- model.matrix(mpg ~ ., mtcars)[, -1]
X <- scale(X, scale = FALSE)
X <- sweep(X, 2, sqrt(colMeans(X^2)), "/")
y <- mtcars$mpg - mean(mtcars$mpg)
y <- y / sqrt(mean(y^2))
# ref_adaptive_pip(): the exact posterior at weights pi (spike first), slab
# variances grid (times s2) and noise variance s2, coefficients integrated
# out, over the slabs of weight above 1e-12
source("tests/testthat/helper-reference-adaptive.R")
exact_pip <- function(pi, grid, s2) ref_adaptive_pip(X, y, grid, pi, s2)
shown <- c("cyl", "hp", "wt", "qsec", "carb")
rows <- NULL
cpu <- 0
for (seed in seq_len(seeds)) {
  set_seed(seed)
  t0 <- proc.time()[["user.self"]]
  f <- suppressWarnings(dravik(mpg ~ ., data = mtcars, hierarchy = "adaptive"))
  cpu <- cpu + proc.time()[["user.self"]] - t0
  ex <- exact_pip(f$raw$weights, f$raw$grid, 1 / f$settings$tau_e)
  rows <- rbind(rows, data.frame(seed = seed, t(round(f$pip[shown], 3)),
                                 gap = round(max(abs(f$pip - ex)), 3),
                                 ex = t(round(ex[shown], 3))))
}
print(rows, row.names = FALSE)
summarise <- function(v) sprintf("%.3f (se %.3f)", mean(v), sd(v) / sqrt(length(v)))
cat(sprintf("seeds 1-%d: hp %s, cyl %s, qsec %s; exact hp %s, cyl %s, qsec %s; largest |pip - exact| %s; fit CPU %.2f s each\n",
            seeds, summarise(rows$hp), summarise(rows$cyl), summarise(rows$qsec),
            summarise(rows$ex.hp), summarise(rows$ex.cyl), summarise(rows$ex.qsec),
            summarise(rows$gap), cpu / seeds))
