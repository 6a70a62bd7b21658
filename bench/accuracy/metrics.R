# Measures of one fit against the truth of its data set.

# Area under the precision-recall curve of the ranking by `score`, as
# average precision: the precision at each threshold, weighted by the
# recall gained there. Tied scores form one threshold, so a method gains
# nothing from an arbitrary order among predictors it cannot tell apart
# (the lasso's zeros, the PIPs of exact copies).
average_precision <- function(score, truth) {
  positives <- sum(truth)
  if (positives == 0) return(NA_real_)
  o <- order(score, decreasing = TRUE)
  sorted <- score[o]
  ends <- c(which(diff(sorted) != 0), length(sorted))  # last of each tie
  tp <- cumsum(truth[o])[ends]
  gained <- diff(c(0, tp))
  sum(gained / positives * tp / ends)
}

# Edges of the calibration bins, closed on the right at 1: narrow at the
# ends, where most predictors fall, wider in the middle, where few do.
calibration_breaks <- c(0, 0.1, 0.3, 0.5, 0.7, 0.9, 1)

# Per bin of inclusion probability: how many predictors fell in it, the sum
# of their probabilities and how many of them are causal. Counts, so that
# fits and seeds can be pooled before dividing.
calibration_counts <- function(pip, truth) {
  bin <- findInterval(pip, calibration_breaks, rightmost.closed = TRUE,
                      all.inside = TRUE)
  k <- length(calibration_breaks) - 1L
  c(count = tabulate(bin, k),
    pip = vapply(seq_len(k), function(b) sum(pip[bin == b]), 0),
    causal = vapply(seq_len(k), function(b) sum(truth[bin == b]), 0))
}

# Calibration of pooled counts (a matrix with the columns of
# calibration_counts(), one row per fit): per bin the mean probability,
# the share of causal predictors and the count; the largest gap over bins
# holding at least `min_count` predictors, so that a bin of three does not
# decide. The bottom bin is left out of the gap: it holds nearly every
# null predictor and is calibrated by any sparse method.
calibration_summary <- function(counts, min_count = 20) {
  counts <- colSums(counts, na.rm = TRUE)
  k <- length(calibration_breaks) - 1L
  n <- counts[paste0("count", seq_len(k))]
  mean_pip <- counts[paste0("pip", seq_len(k))] / n
  share <- counts[paste0("causal", seq_len(k))] / n
  gap <- abs(mean_pip - share)
  judged <- which(seq_len(k) > 1 & n >= min_count)
  worst <- judged[which.max(gap[judged])]
  list(count = unname(n), mean_pip = unname(mean_pip),
       share = unname(share),
       max_gap = if (length(judged)) unname(gap[worst]) else NA_real_,
       # how far the share causal in that bin would stray from its mean
       # PIP by chance if the PIPs were exact (binomial sd): a gap within
       # two of it is within the noise of the sample
       max_gap_se = if (length(judged)) {
         unname(sqrt(mean_pip[worst] * (1 - mean_pip[worst]) / n[worst]))
       } else NA_real_,
       top_gap = if (n[k] >= 1) unname(share[k] - mean_pip[k]) else NA_real_)
}

# Held-out prediction error: mean squared error relative to the noise
# variance for a linear response (1 is the best possible on average), mean
# log loss for a binary one.
prediction_error <- function(pred, y, family, noise_sd) {
  if (family == "gaussian") {
    mean((pred - y)^2) / noise_sd^2
  } else {
    p <- pmin(pmax(pred, 1e-12), 1 - 1e-12)
    -mean(y * log(p) + (1 - y) * log(1 - p))
  }
}

# Credible sets of one fit against the truth: how many were reported, how
# many hold a causal predictor, their sizes (";"-separated, to pool
# medians over fits), and how many causal predictors some set holds, of
# how many. NA for a method that reports no sets.
set_counts <- function(sets, truth) {
  if (is.null(sets)) {
    return(data.frame(sets = NA, sets_causal = NA, set_sizes = NA,
                      causal_caught = NA, causal_total = sum(truth)))
  }
  causal <- which(truth)
  holds <- vapply(sets, function(s) any(s %in% causal), NA)
  data.frame(sets = length(sets), sets_causal = sum(holds),
             set_sizes = paste(lengths(sets), collapse = ";"),
             causal_caught = sum(causal %in% unlist(sets)),
             causal_total = length(causal))
}
