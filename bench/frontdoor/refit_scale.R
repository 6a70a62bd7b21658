# Where the linear alpha-remap refit should start: twice the first fit's
# end (main), once, and, where the installed package has the field
# (commit be0c571 of branch perf2), once only where the first fit's last
# multiplier was above 1 (`falling`); rescaled to the new noise level each
# way, on the linear designs of bench/accuracy (seeds 1001-1003, which its
# reported run never uses), each fitted without and with relative weights
# (0.5, 1, 2 in turn). Per fit: AUPRC, held-out error, calibration counts,
# CPU and the refit's sweeps; paired differences from main by design and
# seed.
# Usage: R_LIBS=<lib> Rscript bench/frontdoor/refit_scale.R [out.csv]
here <- "bench/accuracy"
for (f in c("designs", "metrics", "methods", "evaluate", "report")) {
  source(file.path(here, paste0(f, ".R")))
}
suppressPackageStartupMessages(library(dravik))
out <- commandArgs(TRUE)[1]
ns <- asNamespace("dravik")
original <- get("linear_alpha_remap_model", ns)
variants <- list(main = list(), once = list(refit_slab_scale = 1))
if ("refit_falling_scale" %in% names(original())) {
  variants <- lapply(variants, function(v) c(v, refit_falling_scale = 0))
  variants$falling <- list(refit_falling_scale = 1)
}
set_variant <- function(fields) {
  model <- function() {
    m <- original()
    m[names(fields)] <- fields
    m
  }
  unlockBinding("linear_alpha_remap_model", ns)
  assign("linear_alpha_remap_model", model, ns)
}
sweeps <- new.env()
method <- function(fields, weighted) {
  force(fields)
  force(weighted)
  function(dat, family) {
    set_variant(fields)
    on.exit(assign("linear_alpha_remap_model", original, ns))
    w <- if (weighted) rep(c(0.5, 1, 2), length.out = nrow(dat$x))
    f <- timed(suppressWarnings(dravik(dat$x, dat$y, weights = w)))
    fit <- f$value
    sweeps$last <- c(fit$sweeps, fit$total_sweeps)
    list(score = unname(fit$pip), pip = unname(fit$pip),
         pred = stats::predict(fit, dat$x_test), time = f$time,
         converged = fit$converged, sets = lapply(fit$sets, `[[`, "index"))
  }
}
methods <- list()
for (v in names(variants)) {
  methods[[v]] <- method(variants[[v]], FALSE)
  methods[[paste0(v, ", weighted")]] <- method(variants[[v]], TRUE)
}
designs <- Filter(function(d) d$family == "gaussian", suite())
rows <- NULL
for (d in designs) {
  message(d$name)
  for (seed in 1001:1003) {
    dat <- simulate_design(d, seed)
    for (m in names(methods)) {
      row <- evaluate_fit(m, methods[[m]], dat, d$family, d$name, seed)
      row$refit_sweeps <- sweeps$last[1]
      row$total_sweeps <- sweeps$last[2]
      rows <- rbind(rows, row)
    }
  }
}
if (!is.na(out)) utils::write.csv(rows, out, row.names = FALSE)
paired <- function(a, b, what) {
  x <- rows[rows$method == a, ]
  y <- rows[rows$method == b, ]
  y <- y[match(paste(x$design, x$seed), paste(y$design, y$seed)), ]
  d <- y[[what]] - x[[what]]
  sprintf("%s %+.4f (se %.4f)", what, mean(d), stats::sd(d) / sqrt(length(d)))
}
for (w in c("", ", weighted")) {
  a <- paste0("main", w)
  for (v in setdiff(names(variants), "main")) {
    b <- paste0(v, w)
    cat(sprintf("\n%s -> %s over %d fits: %s; %s; %s; %s\n", a, b,
                sum(rows$method == a), paired(a, b, "auprc"),
                paired(a, b, "error"), paired(a, b, "time"),
                paired(a, b, "refit_sweeps")))
    cat("refit sweeps, median (max):", sprintf("%s %.0f (%d)",
        c(a, b), c(median(rows$refit_sweeps[rows$method == a]),
                   median(rows$refit_sweeps[rows$method == b])),
        c(max(rows$refit_sweeps[rows$method == a]),
          max(rows$refit_sweeps[rows$method == b]))), "\n")
  }
}
groups <- group_table(rows, designs)
print(groups[, c("group", "method", "designs", "auprc", "calibration",
                 "calibration_se", "error", "time")], digits = 4)
by <- stats::aggregate(refit_sweeps ~ design + method, rows, mean)
print(stats::reshape(by, idvar = "design", timevar = "method",
                     direction = "wide"), digits = 4)
