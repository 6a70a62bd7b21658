# CPU seconds of fixed numbers of sweeps on the paths whose code was shared
# out (wrapping sources, the coded-cells source, the models' own entry
# points), for two installed builds run in alternated fresh processes.
# Usage: Rscript bench/dedupe/sweeps.R LIB_A LIB_B [ROUNDS]
#        Rscript bench/dedupe/sweeps.R --case   (one process: prints a line)
#        sh bench/dedupe/instructions.sh LIB_A LIB_B (callgrind counts)
args <- commandArgs(TRUE)
here <- dirname(sub("^--file=", "", grep("^--file=", commandArgs(FALSE),
                                          value = TRUE)))

# fake_fbm(): a file-backed matrix as dravik() reads it, from the tests.
source(file.path(here, "..", "..", "tests", "testthat", "helper-designs.R"))

cpu <- function(f, reps) {
  f()
  t <- proc.time()
  for (i in seq_len(reps)) f()
  d <- proc.time() - t
  (d[["user.self"]] + d[["sys.self"]]) / reps
}

one_process <- function(only = NULL, reps = 15) {
  suppressPackageStartupMessages(library(dravik))
  set.seed(1)
  n <- 2000; p <- 1000; s <- 30
  X <- matrix(rnorm(n * p), n, p)
  eta <- drop(X[, 1:10] %*% rep(0.5, 10))
  y <- eta + rnorm(n)
  yb <- rbinom(n, 1, plogis(eta))
  w <- runif(n, 0.5, 2)
  C <- matrix(rnorm(n * 3), n, 3)
  codes <- matrix(sample(0:3, n * p, TRUE, c(0.5, 0.25, 0.15, 0.1)), n, p)
  fbm <- fake_fbm(codes, code256 = c(c(0.5, 1, 2, -0.25), rep(NA, 252)))
  yc <- rbinom(n, 1, plogis(codes[, 1] - codes[, 2]))
  front <- function(x, y, ...) function() suppressWarnings(
    dravik(x, y, max_iter = s, tol = 0, refits = 0, coef_tol = FALSE,
           credible_sets = FALSE, progress = FALSE, ...))
  cases <- list(
    low_linear = function() fit_linear_alpha_remap(X, y, max_iter = s,
                                                   tol = 0),
    low_logistic = function() fit_logistic_alpha_remap(cbind(1, X), yb,
                                                       max_iter = s, tol = 0),
    coded_logistic = front(fbm, yc, family = "binomial"),
    weighted_linear = front(X, y, weights = w),
    covariates_linear = front(X, y, covariates = C),
    covariates_logistic = front(X, yb, family = "binomial", covariates = C)
  )
  if (!is.null(only)) {
    # under callgrind: one fit of one case, the compiled calls counted
    return(invisible(cases[[only]]()))
  }
  out <- vapply(cases, cpu, 0, reps = reps)
  cat(paste(names(out), signif(out, 5), sep = "=", collapse = " "), "\n")
}

if (identical(args[1], "--case")) {
  one_process()
} else if (identical(args[1], "--one")) {
  one_process(args[2])
} else {
  libs <- args[1:2]
  rounds <- if (length(args) > 2) as.integer(args[3]) else 4
  script <- file.path(here, "sweeps.R")
  bw <- file.path(here, "..", ".bandwidth")
  rows <- list()
  for (r in seq_len(rounds)) {
    for (lib in if (r %% 2) libs else rev(libs)) {
      line <- system2("Rscript", c(script, "--case"), stdout = TRUE,
                      env = paste0("R_LIBS=", lib))
      kv <- strsplit(strsplit(trimws(line), " ")[[1]], "=")
      rows[[length(rows) + 1]] <- data.frame(
        round = r, lib = lib, case = vapply(kv, `[`, "", 1),
        seconds = as.numeric(vapply(kv, `[`, "", 2)))
    }
    if (file.exists(bw)) {
      cat("round", r, "bandwidth (bytes/s):",
          system2(bw, stdout = TRUE)[1], "\n")
    }
  }
  d <- do.call(rbind, rows)
  a <- d[d$lib == libs[1], ]
  b <- d[d$lib == libs[2], ]
  m <- merge(a, b, by = c("round", "case"))
  ratio <- m$seconds.y / m$seconds.x
  res <- do.call(rbind, lapply(split(data.frame(case = m$case, ratio,
                                                a = m$seconds.x,
                                                b = m$seconds.y), m$case),
    function(g) data.frame(case = g$case[1], a_s = mean(g$a), b_s = mean(g$b),
                           ratio = mean(g$ratio),
                           se = sd(g$ratio) / sqrt(nrow(g)))))
  print(res, row.names = FALSE, digits = 4)
}
