# The in-memory fit of the same matrix (read from the file, outside the
# cgroup), compared with the file-backed one, and RESULTS.md.
args <- commandArgs(TRUE)
here <- args[1]; work <- args[2]
n <- as.numeric(args[3]); p <- as.numeric(args[4])
limit_mb <- as.numeric(args[5]); sweeps <- as.numeric(args[6])
read_rate <- as.numeric(args[7]); limited <- args[8]
peak_group <- as.numeric(args[9]); failures <- as.numeric(args[10])
suppressPackageStartupMessages(library(dravik))
field <- function(name) {
  as.numeric(sub(".*=", "", grep(paste0("^", name, "="),
                                 strsplit(limited, " ")[[1]], value = TRUE)))
}
x <- matrix(readBin(file.path(work, "x.bk"), "double", n * p), n, p)
y <- readRDS(file.path(work, "y.rds"))
fit <- function(s) {
  suppressWarnings(dravik(x, y, max_iter = s, tol = 0, refits = 0,
                          coef_tol = FALSE, credible_sets = FALSE))
}
t1 <- system.time(fit(1))[["elapsed"]]
tm <- system.time(in_memory <- fit(sweeps + 1))[["elapsed"]]
filed <- readRDS(file.path(work, "y.rds.result.rds"))
gb <- 8 * n * p / 1e9
lines <- c(
  "# A fit on a file-backed matrix larger than the memory its process may use",
  "",
  sprintf("One run of `sh bench/file_backed/run.sh %d %d %d %d` (load average at the start: %s).",
          n, p, limit_mb, sweeps, readLines("/proc/loadavg")),
  "",
  sprintf(paste0("The matrix: %d x %d doubles, %.2f GB in its backing file, read in ",
                 "place as bigstatsr's FBM would be (the fields dravik reads; ",
                 "bigstatsr itself is not installed here)."), n, p, gb),
  sprintf(paste0("The fit ran in a memory cgroup limited to %d MB, which counts ",
                 "the page cache of the file too: the file is %.1f times the ",
                 "limit."), limit_mb, gb * 1e3 / limit_mb),
  "",
  "| | figure |",
  "|---|---|",
  sprintf("| the process's own (anonymous) memory after the fits, R included | %.0f MB |", field("anon") / 2^20),
  sprintf("| peak resident size of the process, the file's mapped pages included (VmHWM) | %.0f MB |", field("peak_rss") / 2^20),
  sprintf("| peak usage of the cgroup (process and its page cache) | %.0f MB |", peak_group / 2^20),
  sprintf("| times the cgroup reached its limit (pages reclaimed) | %d |", as.integer(failures)),
  sprintf("| time per sweep, file-backed under the limit | %.2f s (%.2f GB/s) |",
          field("per_sweep"), gb / field("per_sweep")),
  sprintf("| reading the file once with `cat` (outside the cgroup) | %.2f GB/s |", read_rate),
  sprintf("| time per sweep, the same matrix in memory | %.2f s (%.2f GB/s) |",
          (tm - t1) / sweeps, gb / ((tm - t1) / sweeps)),
  sprintf("| largest difference, coefficients (file vs memory) | %.1e |",
          max(abs(filed$coef - coef(in_memory)))),
  sprintf("| largest difference, inclusion probabilities | %.1e |",
          max(abs(filed$pip - in_memory$pip))),
  "",
  "Time per sweep is the difference between a fit of SWEEPS + 1 sweeps and",
  "one of 1, divided by SWEEPS. The fit's own memory is its O(n + p)",
  "vectors; everything else the cgroup counts is the file's pages, which",
  "the kernel drops and reads again as the sweeps pass over them."
)
writeLines(lines, file.path(here, "RESULTS.md"))
writeLines(lines)
