# Prediction on real responses (nothing planted): 5-fold cross-validation,
# the same folds for every method, dravik against cv.glmnet (lambda.min),
# susieR (linear only) and varbvs, each with its defaults.
#
#   make realcv                          (installs dravik, then runs this)
#   Rscript bench/accuracy/realcv.R      writes bench/accuracy/REALCV.md
#   --only=REGEX                         refit only the data sets matching;
#                                        the saved rows of the others stay
#   --quick                              2 folds of the two smallest sets
#   --peers-from=FILE                    fit dravik only; the peers' rows
#                                        come from FILE, an earlier run's
#                                        csv (the folds are seeded, so the
#                                        same)
#   --rows=REGEX                         with --peers-from, refit only the
#                                        dravik rows matching; the others'
#                                        rows come from FILE as well
#
# Metrics per fold, on the held-out rows: gaussian, mean squared error over
# the held-out variance of y (1 is the mean's error); binomial, log loss
# (probabilities clipped at 1e-6) and AUC. Each table gives the mean over
# folds and, per peer, the mean of the paired difference dravik - peer over
# the folds with its standard error (sd / sqrt(folds)): a difference more
# than two standard errors from 0 is one the folds agree on.
#
# The data come from packages on CRAN or Debian, installed beside the
# peers by bench/install-peers.sh (never as dependencies of dravik); a set
# whose package is missing is skipped and said so. Huge sets are cut down
# (said in the set's note) so that the whole run stays near 15 minutes on
# one core.
#
# The dravik rows are `dravik_rows` below, a list of named argument sets
# for dravik() (family and data are added): add a row there to compare a
# new option.

dravik_rows <- list(
  `dravik` = list(),
  # the factorised fit and its credible-set step where p <= 20
  `dravik exact = FALSE` = list(exact = FALSE),
  `dravik gamma` = list(hierarchy = "gamma"),
  `dravik prior_grid` = list(prior_grid = TRUE),
  `dravik random_orders = 10` = list(random_orders = 10),
  # the mixture of slabs offered for prediction
  `dravik adaptive` = list(hierarchy = "adaptive"),
  # started from its own cross-validated lasso
  `dravik adaptive lasso` = list(hierarchy = "adaptive", start = "lasso"),
  `dravik adaptive lasso no sets` = list(hierarchy = "adaptive",
                                         start = "lasso",
                                         credible_sets = FALSE)
)

args <- commandArgs(trailingOnly = TRUE)
quick <- "--quick" %in% args
only <- sub("^--only=", "", grep("^--only=", args, value = TRUE))
peers_from <- sub("^--peers-from=", "",
                  grep("^--peers-from=", args, value = TRUE))
refit_rows <- sub("^--rows=", "", grep("^--rows=", args, value = TRUE))
here <- "bench/accuracy"
if (!dir.exists(here)) stop("run from the root of the package")
source(file.path(here, "realdata.R"))

peers <- "bench/.peers"
dir.create(peers, showWarnings = FALSE)
.libPaths(c(.libPaths(), peers))
needed <- c("glmnet", "susieR", "varbvs")
if (!all(vapply(needed, requireNamespace, NA, quietly = TRUE))) {
  if (system2("sh", c("bench/install-peers.sh", peers)) != 0) {
    stop("could not install the peers")
  }
}
suppressPackageStartupMessages(library(dravik))

# ------------------------------------------------------------- methods

timed <- function(expr) {
  start <- proc.time()[["elapsed"]]
  value <- expr
  list(value = value, time = proc.time()[["elapsed"]] - start)
}

# Each method: function(x, y, x_test, family) -> predicted means (gaussian)
# or probabilities (binomial) of the held-out rows.
dravik_method <- function(extra) {
  force(extra)
  function(x, y, x_test, family) {
    # a linear hierarchy has no row for a binary response
    if (family == "binomial" && !is.null(extra$hierarchy) &&
        !extra$hierarchy %in% c("alpha_remap", "adaptive")) {
      return(NULL)
    }
    fit <- suppressWarnings(do.call(dravik::dravik, c(
      list(x, y, family = family), extra)))
    stats::predict(fit, x_test, type = "response")
  }
}

peer_methods <- list(
  glmnet = function(x, y, x_test, family) {
    fit <- glmnet::cv.glmnet(x, y, family = family)
    drop(stats::predict(fit, x_test, s = "lambda.min", type = "response"))
  },
  susieR = function(x, y, x_test, family) {
    if (family != "gaussian") return(NULL)
    fit <- suppressMessages(suppressWarnings(susieR::susie(x, y)))
    drop(stats::predict(fit, x_test))
  },
  varbvs = function(x, y, x_test, family) {
    fit <- suppressWarnings(varbvs::varbvs(x, NULL, y, family = family,
                                           verbose = FALSE))
    type <- if (family == "gaussian") "link" else "response"
    drop(stats::predict(fit, x_test, type = type))
  }
)

# ------------------------------------------------------------- metrics

auc <- function(y, p) {
  r <- rank(p)
  n1 <- sum(y == 1)
  n0 <- sum(y == 0)
  (sum(r[y == 1]) - n1 * (n1 + 1) / 2) / (n1 * n0)
}

fold_metrics <- function(y, pred, family) {
  if (family == "gaussian") {
    return(c(mse = mean((y - pred)^2) / mean((y - mean(y))^2)))
  }
  p <- pmin(pmax(pred, 1e-6), 1 - 1e-6)
  c(log_loss = -mean(y * log(p) + (1 - y) * log(1 - p)), auc = auc(y, p))
}

# ---------------------------------------------------------------- run

# The note of a data set in a saved report (the line after its heading).
old_notes <- function(report, name) {
  lines <- readLines(report)
  at <- match(paste("###", name), lines)
  if (is.na(at)) "" else lines[at + 2L]
}

# rbind of data frames whose metric columns differ (NA where absent).
bind_rows <- function(a, b) {
  if (is.null(a)) return(b)
  if (is.null(b)) return(a)
  cols <- union(names(a), names(b))
  for (c in setdiff(cols, names(a))) a[[c]] <- NA
  for (c in setdiff(cols, names(b))) b[[c]] <- NA
  rbind(a[cols], b[cols])
}

cross_validate <- function(d, methods, k) {
  folds <- make_folds(d$y, d$family, k, d$seed)
  rows <- NULL
  for (f in seq_len(k)) {
    split <- fold_split(d, folds, f)
    test <- split$test
    x <- split$x
    y <- split$y
    x_test <- split$x_test
    for (m in names(methods)) {
      t <- timed(tryCatch(methods[[m]](x, y, x_test, d$family),
                          error = function(e) {
                            message(sprintf("%s, %s, fold %d: %s", d$name, m,
                                            f, conditionMessage(e)))
                            NULL
                          }))
      if (is.null(t$value)) next
      rows <- rbind(rows, data.frame(
        data = d$name, method = m, fold = f, time = t$time,
        t(fold_metrics(d$y[test], t$value, d$family))))
    }
  }
  rows
}

datasets <- real_datasets(quick)
if (length(only)) datasets <- datasets[grepl(only, names(datasets))]
k <- if (quick) 2L else 5L
methods <- c(lapply(dravik_rows, dravik_method), peer_methods)
reused <- NULL
if (length(peers_from)) {
  fitted <- names(dravik_rows)
  if (length(refit_rows)) fitted <- grep(refit_rows, fitted, value = TRUE)
  methods <- methods[fitted]
  reused <- utils::read.csv(peers_from, check.names = FALSE)
  reused <- reused[!reused$method %in% fitted, ]
}
results <- NULL
notes <- character()
for (name in names(datasets)) {
  d <- tryCatch(datasets[[name]](), error = function(e) {
    notes[[name]] <<- sprintf("skipped: %s", conditionMessage(e))
    NULL
  })
  if (is.null(d)) {
    message(name, ": ", notes[[name]])
    next
  }
  d$name <- name
  message(sprintf("%s: n = %d, p = %d (%s)", name, nrow(d$x), ncol(d$x),
                  d$family))
  rows <- cross_validate(d, methods, k)
  if (!is.null(reused)) {
    rows <- bind_rows(reused[reused$data == name, ], rows)
    rows <- rows[order(match(rows$method, c(names(dravik_rows),
                                            names(peer_methods))),
                       rows$fold), ]
  }
  results <- bind_rows(results, rows)
  notes[[name]] <- sprintf("n = %d, p = %d, %s. %s", nrow(d$x), ncol(d$x),
                           d$family, d$note)
}

# with --only, the saved rows of the other data sets are kept
saved <- file.path(here, "REALCV.csv")
if (length(only) && !quick && file.exists(saved)) {
  old <- utils::read.csv(saved, check.names = FALSE)
  old <- old[!old$data %in% names(datasets), ]
  for (name in unique(old$data)) {
    notes[[name]] <- old_notes(file.path(here, "REALCV.md"), name)
  }
  results <- bind_rows(old, results)
  results <- results[order(match(results$data, names(real_datasets()))), ]
}

source(file.path(here, "realcv_report.R"))
if (quick) dir.create(file.path(here, "quick"), showWarnings = FALSE)
out <- if (quick) file.path(here, "quick", "REALCV.md") else
  file.path(here, "REALCV.md")
write_realcv_report(results, notes, names(dravik_rows), k, out)
utils::write.csv(results, sub("\\.md$", ".csv", out), row.names = FALSE)
message("written ", out)
