# The markdown of realcv.R: per data set, each method's mean over folds,
# and every dravik row against every peer as the mean paired difference
# with its standard error.

fmt <- function(x, digits = 3) formatC(x, format = "f", digits = digits)

paired <- function(a, b) {
  d <- a - b
  sprintf("%+.3f ± %.3f", mean(d), stats::sd(d) / sqrt(length(d)))
}

metric_names <- function(r) intersect(c("mse", "log_loss", "auc"), names(r))

dataset_section <- function(r, note, dravik_rows) {
  metrics <- metric_names(r)
  metrics <- metrics[vapply(metrics, function(m) any(!is.na(r[[m]])), NA)]
  methods <- unique(r$method)
  means <- vapply(methods, function(m) {
    s <- r[r$method == m, ]
    c(vapply(metrics, function(k) mean(s[[k]]), 0), time = mean(s$time))
  }, numeric(length(metrics) + 1))
  means <- matrix(means, ncol = length(methods), dimnames = list(
    c(metrics, "time"), methods))
  lines <- c(sprintf("### %s", r$data[1]), "", note, "",
             paste0("| method | ", paste(c(metrics, "seconds per fit"),
                                         collapse = " | "), " |"),
             paste0("|", strrep("---|", length(metrics) + 2)))
  for (m in methods) {
    lines <- c(lines, sprintf("| %s | %s | %s |", m,
                              paste(fmt(means[metrics, m]), collapse = " | "),
                              fmt(means["time", m], 2)))
  }
  peers <- setdiff(methods, dravik_rows)
  lines <- c(lines, "", "Paired differences (dravik row - peer, mean ± se over folds):", "",
             paste0("| dravik row | peer | ", paste(metrics, collapse = " | "),
                    " |"),
             paste0("|", strrep("---|", length(metrics) + 2)))
  for (dr in intersect(dravik_rows, methods)) {
    for (p in peers) {
      a <- r[r$method == dr, ]
      b <- r[r$method == p, ]
      folds <- intersect(a$fold, b$fold)
      a <- a[match(folds, a$fold), ]
      b <- b[match(folds, b$fold), ]
      lines <- c(lines, sprintf("| %s | %s | %s |", dr, p, paste(
        vapply(metrics, function(k) paired(a[[k]], b[[k]]), ""),
        collapse = " | ")))
    }
  }
  c(lines, "")
}

# One line per data set: the main metric (MSE / var(y), or log loss) of
# every method, the best peer marked.
summary_table <- function(results, dravik_rows) {
  methods <- unique(results$method)
  methods <- c(intersect(dravik_rows, methods), setdiff(methods, dravik_rows))
  lines <- c(paste0("| data | metric | ", paste(methods, collapse = " | "),
                    " |"),
             paste0("|", strrep("---|", length(methods) + 2)))
  for (d in unique(results$data)) {
    r <- results[results$data == d, ]
    metric <- if ("mse" %in% names(r) && any(!is.na(r$mse))) "mse" else "log_loss"
    vals <- vapply(methods, function(m) {
      s <- r[r$method == m, metric]
      if (length(s)) mean(s) else NA
    }, 0)
    peers <- setdiff(methods, dravik_rows)
    best <- names(which.min(vals[peers]))
    cells <- ifelse(is.na(vals), "", fmt(vals))
    cells[methods == best] <- paste0("**", cells[methods == best], "**")
    lines <- c(lines, sprintf("| %s | %s | %s |", d,
                              if (metric == "mse") "MSE/var" else "log loss",
                              paste(cells, collapse = " | ")))
  }
  lines
}

write_realcv_report <- function(results, notes, dravik_rows, k, out) {
  lines <- c(
    "# Prediction on real responses, cross-validated",
    "",
    sprintf(paste0("%d-fold cross-validation, the same folds for every ",
                   "method (stratified by outcome for binary responses). ",
                   "Gaussian: mean squared error over the held-out variance ",
                   "of y; binomial: log loss and AUC. cv.glmnet at ",
                   "lambda.min; susieR (linear only) and varbvs with their ",
                   "defaults. Re-run: `make realcv` (or `Rscript ",
                   "bench/accuracy/realcv.R` with dravik and the peers ",
                   "installed). Generated %s."), k, format(Sys.Date())),
    "",
    "## Summary (mean over folds; best peer in bold)",
    "",
    summary_table(results, dravik_rows),
    "",
    "## Per data set",
    ""
  )
  for (d in unique(results$data)) {
    lines <- c(lines, dataset_section(results[results$data == d, ],
                                      notes[[d]], dravik_rows))
  }
  skipped <- setdiff(names(notes), unique(results$data))
  if (length(skipped)) {
    lines <- c(lines, "## Skipped", "",
               sprintf("* %s: %s", skipped, unlist(notes[skipped])), "")
  }
  writeLines(lines, out)
}
