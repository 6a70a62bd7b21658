# Selection accuracy of dravik's models, with their defaults, side by side
# with glmnet, susieR and varbvs on the same data.
#
#   Rscript bench/accuracy/run.R            full suite, writes RESULTS.md
#   Rscript bench/accuracy/run.R --quick    one seed of a few small designs,
#                                           written under bench/accuracy/quick/
#   Rscript bench/accuracy/run.R --report   tables and figure from the saved
#                                           results.csv, no fitting
#   --only=REGEX                            designs whose name matches
#   --reuse-peers                           refit dravik only; the peers'
#                                           rows come from the saved
#                                           results.csv (same data per seed)
#
# Run from the package's root with dravik installed (make accuracy does
# both). The peers are installed on first use into bench/.peers, never as
# dependencies of the package.

args <- commandArgs(trailingOnly = TRUE)
quick <- "--quick" %in% args
report_only <- "--report" %in% args
reuse_peers <- "--reuse-peers" %in% args
only <- sub("^--only=", "", grep("^--only=", args, value = TRUE))

here <- "bench/accuracy"
if (!dir.exists(here)) stop("run from the root of the package")
for (f in c("designs", "metrics", "methods", "evaluate", "report")) {
  source(file.path(here, paste0(f, ".R")))
}

peers <- "bench/.peers"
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

designs <- c(suite(), real_suite())
if (quick) designs <- Filter(function(d) d$quick, designs)
if (length(only)) designs <- Filter(function(d) grepl(only, d$name), designs)

if (!report_only) {
  started <- proc.time()[["elapsed"]]
  cached <- if (reuse_peers && file.exists(csv)) {
    utils::read.csv(csv, stringsAsFactors = FALSE)
  }
  results <- NULL
  for (d in designs) {
    seeds <- seq_len(if (quick) 1 else d$seeds)
    message(sprintf("%s: n = %d, p = %d, %d causal, %d seed%s", d$name, d$n,
                    d$p, d$k, length(seeds), if (length(seeds) > 1) "s" else ""))
    methods <- method_table(d$family)
    results <- rbind(results, evaluate_design(
      d, methods, seeds, cached = cached,
      reuse = grep("^dravik", names(methods), value = TRUE, invert = TRUE)
    ))
    utils::write.csv(results, csv, row.names = FALSE)
  }
  elapsed <- proc.time()[["elapsed"]] - started
  message(sprintf("all fits: %.1f minutes", elapsed / 60))
  if (reuse_peers) elapsed <- NA
} else {
  results <- utils::read.csv(csv, stringsAsFactors = FALSE)
  elapsed <- NA
}

plot_results(results, file.path(out, "accuracy.png"))
write_report(results, designs, file.path(out, "RESULTS.md"), elapsed, quick,
             reused = reuse_peers)
message("wrote ", file.path(out, "RESULTS.md"))
