# Building blocks of the hostile-input cases: storage whose description
# lies, and a child R process for the cases that could kill or hang R.

# A dgCMatrix of `x` with its slots changed after the fact, as new() or an
# edit of the slots would leave it (no validity check runs).
edited_sparse <- function(values, ...) {
  m <- Matrix::Matrix(values, sparse = TRUE)
  changes <- list(...)
  for (slot in names(changes)) methods::slot(m, slot, check = FALSE) <- changes[[slot]]
  m
}

# Runs `code` (a string) in a fresh R process with this session's library
# paths and the package attached; returns its output lines and exit
# status. Killed after `timeout` seconds where the shell has timeout(1).
run_child <- function(code, timeout = 60) {
  script <- tempfile(fileext = ".R")
  on.exit(unlink(script))
  writeLines(c(
    sprintf(".libPaths(%s)", paste(deparse(.libPaths()), collapse = "")),
    "suppressPackageStartupMessages(library(dravik))",
    code
  ), script)
  rscript <- file.path(R.home("bin"), "Rscript")
  limit <- Sys.which("timeout")
  out <- suppressWarnings(if (nzchar(limit)) {
    system2(limit, c("-s", "KILL", timeout, rscript, "--vanilla", script),
            stdout = TRUE, stderr = TRUE)
  } else {
    system2(rscript, c("--vanilla", script), stdout = TRUE, stderr = TRUE)
  })
  status <- attr(out, "status")
  list(out = out, status = if (is.null(status)) 0L else status)
}

# Whether child processes and a shell are at hand.
can_run_children <- function() {
  .Platform$OS.type == "unix" && nzchar(Sys.which("sh")) &&
    file.exists(file.path(R.home("bin"), "Rscript"))
}
