# Compares two files of bench/methods/outputs.R: every output identical, or
# where not, the largest difference.
a <- readRDS(commandArgs(TRUE)[1])
b <- readRDS(commandArgs(TRUE)[2])
walk <- function(u, v, path) {
  if (is.list(u) && !is.data.frame(u) && is.list(v) && !is.data.frame(v) &&
      identical(names(u), names(v))) {
    return(do.call(rbind, Map(walk, u, v, paste0(path, "$", names(u)))))
  }
  same <- identical(u, v)
  relative <- if (!same && is.numeric(u) && is.numeric(v) &&
                  identical(attributes(u), attributes(v))) {
    max(abs(u - v) / pmax(abs(u), abs(v)), na.rm = TRUE)
  } else NA_real_
  data.frame(output = path, identical = same,
             all.equal = if (same) "" else paste(all.equal(u, v), collapse = "; "),
             max_relative_difference = relative)
}
res <- do.call(rbind, Map(walk, a, b, names(a)))
cat(sprintf("%d outputs, %d identical\n", nrow(res), sum(res$identical)))
print(res[!res$identical, ], row.names = FALSE, right = FALSE)
