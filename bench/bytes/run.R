# Genotype codes against the same genotypes as doubles (dravik(), 40
# sweeps, 4000 x 5000, the cases of bench/sources.R), each case in a fresh
# process, two installs alternated round by round in one run so that both
# see the same load. Writes bench/bytes/BYTES.md.
# Usage: Rscript bench/bytes/run.R BASE_LIB NEW_LIB [ROUNDS [SWEEPS]]
args <- commandArgs(TRUE)
here <- dirname(sub("^--file=", "", grep("^--file=", commandArgs(FALSE),
                                          value = TRUE)))
libs <- c(base = args[1], new = args[2])
rounds <- if (length(args) > 2) as.integer(args[3]) else 5
sweeps <- if (length(args) > 3) as.integer(args[4]) else 40
peers <- normalizePath(file.path(here, "..", ".peers"), mustWork = FALSE)
sources <- file.path(here, "..", "sources.R")
bw <- file.path(here, "..", ".bandwidth")

per_sweep <- function(lib, case) {
  out <- system2("Rscript", c(sources, case, 4000, 5000, sweeps), stdout = TRUE,
                 env = paste0("R_LIBS=", lib, ":", peers))
  as.numeric(sub(".*per_sweep=([0-9.e-]+).*", "\\1", out[length(out)]))
}

load <- readLines("/proc/loadavg")
floor_line <- if (file.exists(bw)) system2(bw, stdout = TRUE) else "not built"
res <- NULL
for (r in seq_len(rounds)) {
  for (lib in names(libs)) {
    for (case in c("codes_front", "doubles_front")) {
      res <- rbind(res, data.frame(round = r, lib = lib, case = case,
                                   s = per_sweep(libs[[lib]], case)))
    }
  }
}
print(res)
ratio <- with(res, s[case == "codes_front"] / s[case == "doubles_front"])
ratios <- split(ratio, res$lib[res$case == "codes_front"])
se <- function(x) sd(x) / sqrt(length(x))
codes <- res[res$case == "codes_front", ]
paired <- codes$s[codes$lib == "new"] / codes$s[codes$lib == "base"]
row <- function(lib) {
  s <- res[res$lib == lib, ]
  sprintf("| %s | %.4f (%.4f) | %.4f (%.4f) | %.3f (%.3f) |", lib,
          mean(s$s[s$case == "codes_front"]), se(s$s[s$case == "codes_front"]),
          mean(s$s[s$case == "doubles_front"]),
          se(s$s[s$case == "doubles_front"]), mean(ratios[[lib]]),
          se(ratios[[lib]]))
}
md <- c(
  "# Genotype codes converted once per visit",
  "",
  sprintf("One run of `Rscript bench/bytes/run.R /tmp/lib-v /tmp/lib-bytes %d %d` (load average at the start: %s).", rounds, sweeps, load),
  sprintf("Bandwidth floor in the same run (`bench/.bandwidth`, its output as printed): %s", paste(floor_line, collapse = " ")),
  "",
  sprintf("dravik() on genotypes 4000 x 5000 (raw codes, or the same as doubles), %d", sweeps),
  "sweeps (seconds per sweep as in bench/sources.R). Each round runs the",
  "four fits in fresh processes, base then new; the ratio is paired within",
  "a round. Means over rounds (standard error).",
  "",
  "| install | codes s/sweep | doubles s/sweep | codes / doubles |",
  "|---|---|---|---|",
  row("base"), row("new"),
  "",
  sprintf("Codes, new / base, paired within a round: %.3f (%.3f).",
          mean(paired), se(paired)),
  "",
  "The put-back of a column reads the doubles its dot stored instead of",
  "converting the codes again (bit-identical fits). What is left for codes",
  "is one conversion per entry and a store and load of n doubles in cache",
  "per visit; the goal of 0.5 x doubles is not reached by this alone.")
writeLines(md, file.path(here, "BYTES.md"))
cat(md, sep = "\n")
