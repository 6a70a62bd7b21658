# Writes bench/RESULTS.md from the figures that bench/run.R kept in
# bench/.results.rds. To rewrite the table alone: Rscript bench/report.R
if (!exists("results")) {
  here <- dirname(sub("^--file=", "", grep("^--file=", commandArgs(FALSE),
                                            value = TRUE)))
  results <- readRDS(file.path(here, ".results.rds"))
}

fmt <- function(x, digits = 2) formatC(x, format = "f", digits = digits)
ms <- function(s) fmt(s * 1e3)
row <- function(...) paste0("| ", paste(c(...), collapse = " | "), " |")
rule <- function(k) row("---", rep("---:", k - 1))
yes_no <- function(ok) if (ok) "yes" else "**no**"

model_names <- c(gamma = "linear, gamma hierarchy",
                 alpha = "linear, alpha remap",
                 logistic = "logistic, alpha remap")
floor_goal <- c(gamma = 1.5, alpha = 2, logistic = 2.5)
path_names <- c(avx2 = "AVX2 + FMA, four-wide", portable = "portable, two-wide")
peer_of <- c(gamma = "linear", alpha = "linear", logistic = "logistic")

report <- with(results, {
  per_sweep <- unlist(lapply(names(model_names), function(m) {
    vapply(dimnames(by_path)[[3]], function(path) {
      goal <- function(ratio) {
        paste0(fmt(ratio), " (<= ", floor_goal[[m]], ": ",
               yes_no(ratio <= floor_goal[[m]]), ")")
      }
      t <- by_path["elapsed", m, path]
      peer <- theirs["elapsed", peer_of[[m]]]
      row(model_names[[m]], path_names[[path]], ms(t),
          ms(by_path["cpu", m, path]), goal(ratios[m, path]),
          goal(cpu_ratios[m, path]), ms(peer), fmt(peer / t))
    }, "")
  }))
  speedup <- vapply(names(model_names), function(m) {
    fmt(by_path["elapsed", m, "portable"] / by_path["elapsed", m, default_path])
  }, "")
  doubled <- vapply(names(model_names), function(m) {
    ratio <- doubling[m, 2] / doubling[m, 1]
    row(model_names[[m]], ms(doubling[m, 1]), ms(doubling[m, 2]), fmt(ratio),
        paste0("1.6 to 2.4: ", yes_no(ratio >= 1.6 && ratio <= 2.4)))
  }, "")
  peak <- vapply(names(model_names), function(m) {
    share <- 100 * memory[m, ] / x_bytes
    row(model_names[[m]],
        paste0(fmt(memory[m, ] / 1e6, 1), " MB (", fmt(share, 1), "%)"))
  }, "")
  converged <- vapply(rownames(full), function(r) {
    row(r, fmt(full[r, "seconds"]), as.integer(full[r, "sweeps"]),
        if (full[r, "converged"] == 1) "yes" else "no",
        fmt(glmnet_s / full[r, "seconds"]))
  }, "")

  c(
    "# Benchmark results",
    "",
    "Reproduce with `make bench R_LIB=<library>` (bench/run.R; see the top",
    "of that file). It installs the package, the peers",
    "(bench/install-peers.sh, into bench/.peers or from Debian's r-cran-*",
    "packages) and a C bandwidth probe, measures, and rewrites this file.",
    "",
    sprintf("Taken %s on %s, %d cores, %s, BLAS %s.",
            format(started, "%Y-%m-%d %H:%M %Z"), cpu, cores, r_version, blas),
    sprintf(paste("Load average (1, 5, 15 min): %s at the start, %s at the",
                  "end; the benchmark itself accounts for about 1. The",
                  "machine is shared with other work, and figures taken under",
                  "load are slower than the machine can do."),
            load_start, load_end),
    sprintf(paste("Peers: varbvs %s, glmnet %s, susieR %s. Times are",
                  "elapsed (wall-clock), the best of 3 runs (converged fits",
                  "and susieR: one run; glmnet: best of 2)."),
            peers[["varbvs"]], peers[["glmnet"]], peers[["susieR"]]),
    "",
    sprintf(paste("**Floor**: reading X (n = %d, p = %d, %.0f MB) once at the",
                  "single-core read bandwidth that a C probe summing an array",
                  "the size of X measures (bench/bandwidth.c), in the same run",
                  "and interleaved with the sweeps: %d rounds, each the probe",
                  "then 10 sweeps of every model on every kernel path. Floor",
                  "per round %s ms (median %s ms, %.2f GB/s); load average at",
                  "the end of each round %s. %.2f GB/s at the end of the run."),
            n, p, x_bytes / 1e6, rounds,
            paste(ms(floor_rounds), collapse = ", "), ms(floor_s),
            bandwidth / 1e9, paste(sprintf("(%s)", load_rounds),
                                   collapse = ", "),
            bandwidth_end / 1e9),
    "",
    sprintf("## Per sweep, n = %d, p = %d", n, p),
    "",
    row("model", "column kernels", "ms per sweep", "CPU ms",
        "x floor (goal)", "CPU x floor (goal)", "varbvs ms per iteration",
        "varbvs / dravik"),
    rule(8),
    per_sweep,
    "",
    sprintf(paste("The package picks the kernels when it is loaded: `%s`",
                  "on this processor. Portable / %s time per sweep: gamma",
                  "%s, alpha remap %s, logistic %s."),
            default_path, default_path, speedup[["gamma"]],
            speedup[["alpha"]], speedup[["logistic"]]),
    "",
    paste("Per sweep: (best of 3 times of 10 sweeps - best of 3 times of the",
          "set-up alone) / 10, through the `.Call` entry points, the median",
          "over the rounds; x floor is the median over the rounds of each",
          "round's time / floor, CPU x floor the same with the CPU time of",
          "the sweeps. When other work shares the cores, a sweep of tens of",
          "milliseconds is preempted and its elapsed time counts the others'",
          "time too, while the probe's best repeat (a few milliseconds)",
          "usually runs whole: CPU x floor is then the fairer figure. varbvs: its inner routines `varbvsnorm`",
          "and `varbvsbin` for one hyperparameter setting (what `varbvs()`",
          "runs for each setting of its grid), from the same start, without",
          "hyperparameter updates; `varbvsbin` refreshes its bound every",
          "iteration (`optimize.eta`), as the logistic model does."),
    "",
    paste("Where the time goes (callgrind, `avx2` kernels, n = 2000,",
          "p = 1000, 5 sweeps): the column kernels are all of a sweep's",
          "work. A linear alpha-remap visit runs about 3.3 instructions per",
          "element of X (the put-back of v and t fused with the next",
          "column's dot product), a logistic visit about 3.7 (the weighted",
          "sums), and the logistic model then needs (X o X) beta_var and",
          "X w fresh for its bound: about 0.6 instructions per element, in",
          "a pass that trails the sweep four columns at a time, reading",
          "them from cache once the sweep is done with them (in column",
          "order, as here; a column visited late holds the pass back, and",
          "a random order reads X a second time after the sweep)."),
    "",
    sprintf(paste("varbvs's linear iteration costs %s x the floor (median",
                  "floor; varbvs is timed after the rounds)."),
            fmt(theirs["elapsed", "linear"] / floor_s)),
    "",
    "## Doubling p at n = 100",
    "",
    row("model", "ms per sweep, p = 50000", "ms per sweep, p = 100000",
        "ratio", "goal"),
    rule(5),
    doubled,
    "",
    sprintf("## Extra peak memory of a fit beyond X (5 sweeps, n = %d, p = %d)",
            n, p),
    "",
    row("model", paste("through", ways)),
    rule(1 + length(ways)),
    peak,
    "",
    paste("Goal: at most 10% of X. Peak resident size (VmHWM, reset just",
          "before the fit) minus the resident size before it, in a fresh R",
          "process (bench/memory.R). `.Call`: the compiled model alone; R",
          "function: the low-level exported functions, argument checks",
          "included; `dravik()`: the front door, which centres and scales a",
          "copy of x."),
    "",
    sprintf(paste("## Converged linear fits against glmnet and susieR,",
                  "n = %d, p = %d"), n, p),
    "",
    row("fit", "seconds", "sweeps", "converged", "glmnet / fit"),
    rule(5),
    converged,
    row("glmnet(), default lasso path (100 lambdas)", fmt(glmnet_s), "", "",
        ""),
    row("susieR::susie(), default fit (L = 10)", fmt(susie_s), "", "", ""),
    "",
    paste("Exported R functions with their defaults (tol = 1e-4, max_iter =",
          "1000), argument checks included; sweeps counts the sweeps run.",
          "`d_pi = 100` is a sparse prior (prior odds of inclusion 1/100).",
          "`dravik()` centres and scales x and y, chooses its own priors",
          "(see ?dravik) and refits once with the noise precision and prior",
          "odds re-estimated; its time counts both fits. Sparse priors need",
          "hundreds of sweeps to meet the tolerance.")
  )
})
writeLines(report, file.path(here, "RESULTS.md"))
cat("wrote", file.path(here, "RESULTS.md"), "\n")
