# From the per-fit results to the tables and the figure of RESULTS.md.

method_order <- c("dravik alpha_remap", "dravik gamma",
                  "dravik gamma factorised",
                  "dravik gamma prior_grid", "dravik gamma random_orders",
                  "dravik binomial", "dravik binomial factorised",
                  "dravik binomial random_orders",
                  "glmnet", "susieR", "varbvs")
bayesian_peers <- c("susieR", "varbvs")

ordered_methods <- function(methods) {
  methods <- unique(methods)
  c(intersect(method_order, methods), setdiff(methods, method_order))
}

count_columns <- function(results) grep("^(count|pip|causal)[0-9]+$",
                                        names(results), value = TRUE)

fmt <- function(x, digits = 3) {
  ifelse(is.na(x), "", formatC(x, format = "f", digits = digits))
}

# One row per design and method: means over seeds, pooled calibration.
# Calibration pooled over the fits in `r`; NULL for methods without PIPs.
pooled_calibration <- function(r) {
  if (all(is.na(r$count1))) return(NULL)
  calibration_summary(as.matrix(r[, count_columns(r)]))
}

design_table <- function(results) {
  keys <- unique(results[, c("design", "method")])
  keys <- keys[order(match(keys$design, unique(results$design)),
                     match(keys$method, method_order)), ]
  rows <- lapply(seq_len(nrow(keys)), function(i) {
    r <- results[results$design == keys$design[i] &
                   results$method == keys$method[i], ]
    cal <- pooled_calibration(r)
    data.frame(design = keys$design[i], method = keys$method[i],
               fits = nrow(r), auprc = mean(r$auprc),
               auprc_sd = if (nrow(r) > 1) stats::sd(r$auprc) else NA,
               calibration = if (is.null(cal)) NA else cal$max_gap,
               error = mean(r$error), time = stats::median(r$time),
               expected_size = mean(r$expected_size),
               stringsAsFactors = FALSE)
  })
  do.call(rbind, rows)
}

# One row per family of designs and method. AUPRC is averaged over designs
# (each design weighs the same, whatever its number of seeds); calibration
# is pooled over every fit of the family.
# The family of each design, by the design's name.
family_of <- function(designs) {
  stats::setNames(vapply(designs, `[[`, "", "group"),
                  vapply(designs, `[[`, "", "name"))
}

group_table <- function(results, designs) {
  group_of <- family_of(designs)
  results$group <- group_of[results$design]
  by_design <- design_table(results)
  by_design$group <- group_of[by_design$design]
  keys <- unique(by_design[, c("group", "method")])
  rows <- lapply(seq_len(nrow(keys)), function(i) {
    d <- by_design[by_design$group == keys$group[i] &
                     by_design$method == keys$method[i], ]
    r <- results[results$group == keys$group[i] &
                   results$method == keys$method[i], ]
    cal <- pooled_calibration(r)
    data.frame(group = keys$group[i], method = keys$method[i],
               designs = nrow(d), auprc = mean(d$auprc),
               calibration = if (is.null(cal)) NA else cal$max_gap,
               calibration_se = if (is.null(cal)) NA else cal$max_gap_se,
               top_bin = if (is.null(cal)) NA else cal$top_gap,
               error = mean(d$error), time = mean(d$time),
               stringsAsFactors = FALSE)
  })
  out <- do.call(rbind, rows)
  out[order(match(out$group, unique(group_of)),
            match(out$method, method_order)), ]
}

# A dravik model's AUPRC minus a peer's on the same data, fit by fit
# (matched design and seed): the mean difference, its standard error and
# the number of pairs. Pairing takes out the spread between data sets,
# which is far larger than the gaps between methods.
paired_difference <- function(results, model, peer) {
  cols <- c("design", "seed", "auprc")
  pairs <- merge(results[results$method == model, cols],
                 results[results$method == peer, cols],
                 by = c("design", "seed"), suffixes = c("_model", "_peer"))
  diff <- stats::na.omit(pairs$auprc_model - pairs$auprc_peer)
  n <- length(diff)
  list(mean = if (n > 0) mean(diff) else NA_real_,
       se = if (n > 1) stats::sd(diff) / sqrt(n) else NA_real_,
       pairs = n)
}

# Against the goal, per family and dravik model: its AUPRC against the
# best peer's less 0.01 (family means, and the paired difference over the
# family's fits), its calibration (largest gap at most 0.05 for the linear
# families, 0.1 for the logistic ones, whose PIPs rest on a bound of the
# likelihood), and its time against the fastest Bayesian peer's.
calibration_goal <- function(family) ifelse(startsWith(family, "logistic"),
                                            0.1, 0.05)

goal_table <- function(groups, results, designs) {
  results$group <- family_of(designs)[results$design]
  rows <- lapply(unique(groups$group), function(g) {
    x <- groups[groups$group == g, ]
    ours <- x[startsWith(x$method, "dravik"), ]
    peers <- x[!startsWith(x$method, "dravik"), ]
    best_peer <- peers[which.max(peers$auprc), ]
    fastest <- min(peers$time[peers$method %in% bayesian_peers])
    paired <- lapply(ours$method, paired_difference,
                     results = results[results$group == g, ],
                     peer = best_peer$method)
    data.frame(
      family = g, model = ours$method, auprc = ours$auprc,
      best_peer = best_peer$method, peer_auprc = best_peer$auprc,
      auprc_met = ours$auprc >= best_peer$auprc - 0.01,
      auprc_diff = vapply(paired, `[[`, 0, "mean"),
      diff_se = vapply(paired, `[[`, 0, "se"),
      pairs = vapply(paired, `[[`, 0L, "pairs"),
      calibration = ours$calibration,
      calibration_se = ours$calibration_se,
      calibration_met = !is.na(ours$calibration) &
        ours$calibration <= calibration_goal(g),
      time = ours$time, fastest_bayesian_peer = fastest,
      time_met = ours$time < fastest,
      stringsAsFactors = FALSE
    )
  })
  do.call(rbind, rows)
}

# Credible sets per family and method, pooled over the family's fits:
# how many were reported, the share holding a causal predictor (with its
# binomial standard error), the median size, and the share of causal
# predictors some set holds (with its binomial standard error).
sets_table <- function(results, designs) {
  if (!"sets" %in% names(results)) return(NULL)
  results$group <- family_of(designs)[results$design]
  r <- results[!is.na(results$sets), , drop = FALSE]
  keys <- unique(r[, c("group", "method")])
  rows <- lapply(seq_len(nrow(keys)), function(i) {
    x <- r[r$group == keys$group[i] & r$method == keys$method[i], ]
    n_sets <- sum(x$sets)
    holding <- sum(x$sets_causal) / n_sets
    sizes <- as.numeric(unlist(strsplit(
      as.character(x$set_sizes[x$sets > 0]), ";")))
    caught <- sum(x$causal_caught) / sum(x$causal_total)
    data.frame(
      group = keys$group[i], method = keys$method[i], fits = nrow(x),
      sets = n_sets, holding_causal = holding,
      holding_se = sqrt(holding * (1 - holding) / n_sets),
      median_size = if (length(sizes)) stats::median(sizes) else NA,
      mean_size = if (length(sizes)) mean(sizes) else NA,
      causal_caught = caught,
      caught_se = sqrt(caught * (1 - caught) / sum(x$causal_total)),
      stringsAsFactors = FALSE)
  })
  out <- do.call(rbind, rows)
  out[order(match(out$group, unique(family_of(designs))),
            match(out$method, method_order)), ]
}

markdown_table <- function(df, digits = 3) {
  cells <- lapply(df, function(col) {
    if (is.logical(col)) ifelse(col, "yes", "**no**")
    else if (is.numeric(col) && all(col == round(col), na.rm = TRUE))
      as.character(col)
    else if (is.numeric(col)) fmt(col, digits)
    else as.character(col)
  })
  cells <- as.data.frame(cells, stringsAsFactors = FALSE)
  cells[is.na(cells)] <- ""
  c(paste0("| ", paste(names(df), collapse = " | "), " |"),
    paste0("|", paste(rep("---", ncol(df)), collapse = "|"), "|"),
    apply(cells, 1, function(r) paste0("| ", paste(r, collapse = " | "),
                                        " |")))
}

method_colours <- c(`dravik alpha_remap` = "#d7301f", `dravik gamma` = "#fc8d59",
                    `dravik gamma factorised` = "#fee391",
                    `dravik gamma prior_grid` = "#fdae6b",
                    `dravik gamma random_orders` = "#8c2d04",
                    `dravik binomial` = "#b30000",
                    `dravik binomial factorised` = "#fc9272",
                    `dravik binomial random_orders` = "#67000d", glmnet = "#525252",
                    susieR = "#2b8cbe", varbvs = "#31a354")

# Four panels: AUPRC and time per design, the reliability of the
# inclusion probabilities pooled over the simulated designs, and the
# held-out error relative to the best method of each design.
plot_results <- function(results, file) {
  by_design <- design_table(results)
  designs <- unique(by_design$design)
  x_of <- match(by_design$design, designs)
  methods <- intersect(method_order, unique(by_design$method))
  grDevices::png(file, width = 1400, height = 1000, res = 110)
  on.exit(grDevices::dev.off())
  graphics::par(mfrow = c(2, 2), mar = c(7.5, 4.2, 2.5, 1), las = 2)
  per_design <- function(value, ylab, main, log = "") {
    graphics::plot(x_of, value, type = "n", xaxt = "n", xlab = "", ylab = ylab,
                   main = main, log = log)
    graphics::axis(1, seq_along(designs), designs, cex.axis = 0.75)
    graphics::abline(v = seq_along(designs), col = "grey92")
    for (m in methods) {
      i <- by_design$method == m
      shift <- (match(m, methods) - (length(methods) + 1) / 2) * 0.07
      graphics::points(x_of[i] + shift, value[i], pch = 19,
                       col = method_colours[[m]])
    }
  }
  per_design(by_design$auprc, "AUPRC", "Precision-recall area (mean over seeds)")
  graphics::legend("bottomleft", methods, col = method_colours[methods],
                   pch = 19, cex = 0.8, bg = "white")
  # reliability, simulated designs only
  sim <- results[!grepl("finemapping", results$design), ]
  graphics::par(las = 1)
  graphics::plot(c(0, 1), c(0, 1), type = "n", xlab = "mean PIP in bin",
                 ylab = "share causal", main = "Calibration (simulated designs)")
  graphics::polygon(c(0, 1, 1, 0), c(-0.1, 0.9, 1.1, 0.1), col = "grey92",
                    border = NA)
  graphics::abline(0, 1, col = "grey50")
  for (m in setdiff(methods, "glmnet")) {
    r <- sim[sim$method == m, ]
    if (nrow(r) == 0) next
    cal <- calibration_summary(as.matrix(r[, count_columns(r)]))
    ok <- cal$count >= 20
    graphics::lines(cal$mean_pip[ok], cal$share[ok], type = "b", pch = 19,
                    col = method_colours[[m]])
  }
  graphics::par(las = 2)
  per_design(by_design$time, "seconds (log scale)", "Time per fit (median)",
             log = "y")
  best <- tapply(by_design$error, by_design$design, min)
  per_design(by_design$error / best[by_design$design], "error / best",
             "Held-out error relative to the best method")
}

reliability_table <- function(results) {
  sim <- results[!grepl("finemapping", results$design) &
                   !is.na(results$count1), ]
  k <- length(calibration_breaks) - 1L
  bins <- sprintf("%.1f-%.1f", calibration_breaks[-(k + 1)],
                  calibration_breaks[-1])
  rows <- lapply(ordered_methods(sim$method), function(m) {
    cal <- calibration_summary(as.matrix(
      sim[sim$method == m, count_columns(sim)]))
    data.frame(method = m, bin = bins, predictors = cal$count,
               mean_pip = cal$mean_pip, share_causal = cal$share,
               stringsAsFactors = FALSE)
  })
  do.call(rbind, rows)
}

# RESULTS.md: how the run was made, the goal check, the tables, the figure
# and the hand-written reading of them (notes.md, kept apart so that a new
# run does not overwrite it).
# `refitted`: the --only pattern of a run of part of the suite; `redrawn`:
# no fitting, the tables of the saved results.
write_report <- function(results, designs, file, elapsed, quick,
                         reused = FALSE, refitted = NULL, redrawn = FALSE) {
  groups <- group_table(results, designs)
  by_design <- design_table(results)
  designs_overview <- do.call(rbind, lapply(designs, function(d) data.frame(
    design = d$name, family = d$group, n = d$n, p = d$p, causal = d$k,
    signal = if (is.null(d$effect)) "real" else if (d$family == "gaussian")
      sprintf("PVE %.2f", d$effect) else sprintf("sd(eta) %.1f", d$effect),
    seeds = if (quick) 1 else d$seeds, stringsAsFactors = FALSE)))
  notes <- file.path(dirname(file), "notes.md")
  lines <- c(
    "# Selection accuracy: dravik with its defaults and the peers",
    "",
    sprintf(paste0("Generated by `Rscript bench/accuracy/run.R%s` on %s ",
                   "(R %s, dravik %s, glmnet %s, susieR %s, varbvs %s)%s."),
            if (quick) " --quick" else "", format(Sys.Date()),
            getRversion(), utils::packageVersion("dravik"),
            utils::packageVersion("glmnet"), utils::packageVersion("susieR"),
            utils::packageVersion("varbvs"),
            if (is.na(elapsed)) "" else
              sprintf("; all fits took %.0f minutes", elapsed / 60)),
    if (reused) c("", paste("dravik was refitted with `--reuse-peers`: the",
                            "peers' rows (fits and times) come from the",
                            "previous full run on the same data.")),
    if (!is.null(refitted)) c("", sprintf(paste(
      "Only the designs matching `%s` were fitted by this run; the rows of",
      "the others come from the saved `results.csv`."), refitted)),
    if (redrawn) c("", paste("Tables and figure redrawn with `--report`",
                             "from the saved `results.csv`.")),
    "",
    if (file.exists(notes) && !quick) c(readLines(notes), ""),
    "## Goal check (simulated and real families)",
    "",
    paste("Each dravik model against the best peer of each family;",
          "calibration is the largest gap between the mean PIP and the",
          "share of causal predictors over the PIP bins above 0.1 (edges",
          "0.1, 0.3, 0.5, 0.7, 0.9, 1) that hold at least 20 predictors,",
          "pooled over the family's fits; time is the",
          "mean over designs of the median seconds per fit.",
          "`auprc_diff` is the mean over the family's fits of the model's",
          "AUPRC minus the best peer's on the same data (design and seed),",
          "`diff_se` its standard error (sd of the `pairs` differences over",
          "the square root of their number). It weighs each fit alike where",
          "`auprc` weighs each design alike, so it need not equal",
          "`auprc - peer_auprc`; a difference within two standard errors",
          "of zero does not tell the model from the peer.",
          "`calibration_se` is the binomial sd of the share causal in the",
          "bin of the largest gap if the PIPs there were exact: a gap within",
          "two of it is within the noise of the sample.",
          "The rows named with `prior_grid` or `random_orders` are the",
          "offered options (`prior_grid = TRUE`, `random_orders = 40`),",
          "not defaults."),
    "",
    markdown_table(goal_table(groups, results, designs)),
    "",
    if (!is.null(sets_table(results, designs))) c(
      "## Credible sets",
      "",
      paste("Reported sets (95% coverage, purity at least 0.5) pooled",
            "over the family's fits: `holding_causal` is the share of sets",
            "that hold a causal predictor, `causal_caught` the share of",
            "causal predictors that some set holds; `_se` their binomial",
            "standard errors. Only dravik and susieR report sets."),
      "",
      markdown_table(sets_table(results, designs)),
      ""),
    "## By family",
    "",
    paste("`top_bin`: share of causal predictors minus mean PIP among",
          "predictors with PIP above 0.9 (negative: overconfident)."),
    "",
    markdown_table(groups),
    "",
    "## Reliability of the inclusion probabilities",
    "",
    paste("Pooled over every fit of the simulated designs: per PIP bin, the",
          "number of predictors, their mean PIP and the share of them that",
          "are causal."),
    "",
    markdown_table(reliability_table(results)),
    "",
    "## By design",
    "",
    markdown_table(by_design),
    "",
    "![AUPRC, calibration, time and held-out error](accuracy.png)",
    "",
    "## Designs",
    "",
    markdown_table(designs_overview),
    ""
  )
  writeLines(lines, file)
}
