# Summarises default_fit.sh's output (stdin): per design, the mean CPU
# seconds of installs A and B with standard errors, and B / A from the
# paired rounds (mean and standard error of the per-round ratios).
lines <- grep("^[AB] .*cpu=", readLines(file("stdin")), value = TRUE)
lib <- substr(lines, 1, 1)
kind <- sub("^[AB] (Loading required package: Matrix)?\\s*", "", lines)
kind <- sub(" .*", "", kind)
cpu <- as.numeric(sub(".*cpu=([0-9.]+).*", "\\1", lines))
se <- function(x) sd(x) / sqrt(length(x))
for (k in unique(kind)) {
  a <- cpu[kind == k & lib == "A"]
  b <- cpu[kind == k & lib == "B"]
  r <- b / a
  cat(sprintf("%-9s A %.3f s (se %.3f)  B %.3f s (se %.3f)  B/A %.3f (se %.3f), %d rounds\n",
              k, mean(a), se(a), mean(b), se(b), mean(r), se(r), length(r)))
}
