# Writes a column-major file of doubles (the backing file of an FBM) and a
# response, a block of columns at a time so that this process stays small.
args <- commandArgs(TRUE)
work <- args[1]
n <- as.numeric(args[2])
p <- as.numeric(args[3])
path <- file.path(work, "x.bk")
set.seed(11)
causal <- sort(sample(p, 10))
effects <- runif(10, 0.3, 0.6) * sample(c(-1, 1), 10, TRUE)
eta <- numeric(n)
if (!file.exists(path) || file.size(path) != 8 * n * p) {
  con <- file(path, "wb")
  block <- 500
  for (first in seq(1, p, by = block)) {
    cols <- first:min(p, first + block - 1)
    x <- matrix(rnorm(n * length(cols)), n)
    hit <- match(causal, cols, 0)
    if (any(hit > 0)) eta <- eta + x[, hit, drop = FALSE] %*% effects[hit > 0]
    writeBin(as.double(x), con)
  }
  close(con)
  saveRDS(drop(eta) + rnorm(n), file.path(work, "y.rds"))
}
