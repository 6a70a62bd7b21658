# One fit on a file-backed matrix of doubles (the FBM's backing file, read
# in place), run inside a memory cgroup by run.sh. Prints one line of
# key=value figures. Usage: Rscript fit.R FILE N P Y_FILE SWEEPS
args <- commandArgs(TRUE)
suppressPackageStartupMessages(library(dravik))
path <- args[1]
n <- as.numeric(args[2])
p <- as.numeric(args[3])
y <- readRDS(args[4])
sweeps <- as.numeric(args[5])
# the fields of a bigstatsr FBM that dravik reads (bigstatsr is not needed)
fbm <- structure(list2env(list(backingfile = path, nrow = n, ncol = p,
                               type = c(double = 8L))),
                 class = "FBM")
status <- function(field) {
  line <- grep(paste0("^", field, ":"), readLines("/proc/self/status"),
               value = TRUE)
  as.numeric(sub("^[^0-9]*([0-9]+).*$", "\\1", line)) * 1024
}
fit <- function(s) {
  suppressWarnings(dravik(fbm, y, max_iter = s, tol = 0, refits = 0,
                          coef_tol = FALSE, credible_sets = FALSE))
}
t1 <- system.time(one <- fit(1))[["elapsed"]]
tm <- system.time(many <- fit(sweeps + 1))[["elapsed"]]
saveRDS(list(coef = coef(many), pip = many$pip), sub("$", ".result.rds", args[4]))
cat(sprintf("one=%.3f many=%.3f per_sweep=%.3f peak_rss=%.0f anon=%.0f\n",
            t1, tm, (tm - t1) / sweeps, status("VmHWM"), status("RssAnon")))
