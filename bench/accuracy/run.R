# Selection accuracy of dravik's models, with their defaults, side by side
# with glmnet, susieR and varbvs on the same data.
#
#   Rscript bench/accuracy/run.R            full suite, writes RESULTS.md
#   Rscript bench/accuracy/run.R --quick    one seed of a few small designs,
#                                           written under bench/accuracy/quick/
#   Rscript bench/accuracy/run.R --report   tables and figure from the saved
#                                           results.csv, no fitting
#   --only=REGEX                            fit only the designs whose
#                                           name matches; the saved rows
#                                           of the others are kept
#   --reuse-peers                           refit dravik only; the peers'
#                                           rows come from the saved
#                                           results.csv (same data per seed)
#   --rows=REGEX                            with --reuse-peers, refit only
#                                           the dravik rows matching; the
#                                           other dravik rows are reused too
#
# Run from the package's root with dravik installed (make accuracy does
# both). The peers are installed on first use into bench/.peers, never as
# dependencies of the package.

args <- commandArgs(trailingOnly = TRUE)
quick <- "--quick" %in% args
report_only <- "--report" %in% args
reuse_peers <- "--reuse-peers" %in% args
only <- sub("^--only=", "", grep("^--only=", args, value = TRUE))
refit_rows <- sub("^--rows=", "", grep("^--rows=", args, value = TRUE))

here <- "bench/accuracy"
if (!dir.exists(here)) stop("run from the root of the package")
for (f in c("designs", "metrics", "methods", "evaluate", "report")) {
  source(file.path(here, paste0(f, ".R")))
}

peers <- "bench/.peers"
# .libPaths() drops a folder that does not exist, and the peers installed
# into it below would not be found until the next run
dir.create(peers, showWarnings = FALSE)
.libPaths(c(peers, .libPaths()))
needed <- c("glmnet", "susieR", "varbvs")
if (!all(vapply(needed, requireNamespace, NA, quietly = TRUE))) {
  status <- system2("sh", c("bench/install-peers.sh", peers))
  if (status != 0) stop("could not install the peers")
}
suppressPackageStartupMessages(library(dravik))

out <- if (quick) file.path(here, "quick") else here
dir.create(out, showWarnings = FALSE)
csv <- file.path(out, "results.csv")

suite_designs <- c(suite(), real_suite())
if (quick) suite_designs <- Filter(function(d) d$quick, suite_designs)
suite_names <- vapply(suite_designs, `[[`, "", "name")
designs <- suite_designs
if (length(only)) designs <- Filter(function(d) grepl(only, d$name), designs)
if (!length(designs)) stop("no design matches ", only)
saved <- if (file.exists(csv)) utils::read.csv(csv, stringsAsFactors = FALSE)

if (!report_only) {
  started <- proc.time()[["elapsed"]]
  # a run of part of the suite keeps the saved rows of the other designs
  kept <- if (length(only)) saved
  cached <- if (reuse_peers) saved
  fresh <- NULL
  for (d in designs) {
    seeds <- seq_len(if (quick) 1 else d$seeds)
    message(sprintf("%s: n = %d, p = %d, %d causal, %d seed%s", d$name, d$n,
                    d$p, d$k, length(seeds), if (length(seeds) > 1) "s" else ""))
    methods <- method_table(d$family)
    fresh <- rbind(fresh, evaluate_design(
      d, methods, seeds, cached = cached,
      reuse = if (length(refit_rows)) {
        grep(refit_rows, names(methods), value = TRUE, invert = TRUE)
      } else {
        grep("^dravik", names(methods), value = TRUE, invert = TRUE)
      }
    ))
    results <- merge_results(kept, fresh, suite_names)
    utils::write.csv(results, csv, row.names = FALSE)
  }
  elapsed <- proc.time()[["elapsed"]] - started
  message(sprintf("all fits: %.1f minutes", elapsed / 60))
  # the time of part of the suite, or of dravik alone, is not the suite's
  if (reuse_peers || length(only)) elapsed <- NA
} else {
  if (is.null(saved)) stop("no saved results in ", csv)
  results <- saved
  elapsed <- NA
}

# the report covers every design of the suite with saved rows
results <- results[results$design %in% suite_names, , drop = FALSE]
reported <- Filter(function(d) d$name %in% results$design, suite_designs)
plot_results(results, file.path(out, "accuracy.png"))
write_report(results, reported, file.path(out, "RESULTS.md"), elapsed, quick,
             reused = reuse_peers, refitted = if (length(only)) only,
             redrawn = report_only)
message("wrote ", file.path(out, "RESULTS.md"))
