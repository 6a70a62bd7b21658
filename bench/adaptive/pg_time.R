# CPU time of one logistic adaptive fit (fold 1 of each binary set of
# realcv.R), with the sampler through the exact likelihood (the package)
# and without it (the factorised fit alone), alternated `reps` times;
# cv.glmnet's once (not on the mortgage data: about a minute).
#
#   R_LIBS=<dravik>:bench/.peers Rscript bench/adaptive/pg_time.R [REPS]

args <- commandArgs(trailingOnly = TRUE)
reps <- if (length(args)) as.integer(args[1]) else 3L
source("bench/accuracy/realdata.R")
suppressPackageStartupMessages(library(dravik))
sweeps <- dravik:::adaptive_sample_sweeps
cpu <- function(expr) {
  t <- proc.time()
  force(expr)
  d <- proc.time() - t
  d[["user.self"]] + d[["sys.self"]]
}
for (name in c("pima", "biopsy", "ionosphere", "hmda_interactions",
               "prostate_expression")) {
  d <- real_datasets()[[name]]()
  split <- fold_split(d, make_folds(d$y, "binomial", 5L, d$seed), 1)
  fit <- function() {
    suppressWarnings(dravik(split$x, split$y, family = "binomial",
                            hierarchy = "adaptive"))
  }
  times <- matrix(NA, reps, 2, dimnames = list(NULL, c("sampled", "factorised")))
  for (r in seq_len(reps)) {
    utils::assignInNamespace("adaptive_sample_sweeps", sweeps, "dravik")
    times[r, 1] <- cpu(fit())
    utils::assignInNamespace("adaptive_sample_sweeps", function(n, p) 0,
                             "dravik")
    times[r, 2] <- cpu(fit())
  }
  utils::assignInNamespace("adaptive_sample_sweeps", sweeps, "dravik")
  m <- colMeans(times)
  se <- apply(times, 2, stats::sd) / sqrt(reps)
  lasso <- if (name == "hmda_interactions") NA else
    cpu(glmnet::cv.glmnet(split$x, split$y, family = "binomial"))
  cat(sprintf(paste("%s (n = %d, p = %d, %d sweeps): sampled %.3f +- %.3f s,",
                    "factorised %.3f +- %.3f s, cv.glmnet %.3f s\n"),
              name, length(split$y), ncol(split$x),
              sweeps(length(split$y), ncol(split$x)), m[1], se[1], m[2],
              se[2], lasso))
}
