# Held-out prediction of dravik's priors beside cv.glmnet, susieR and
# varbvs on real responses (no planted effects): repeated 5-fold
# cross-validation, every method on the same folds, differences paired over
# folds with their standard errors.
#
#   R_LIBS=<dravik>:/work/peers:<data> Rscript bench/adaptive/cv.R [--only=REGEX] [--repeats=R]
#
# Data (each skipped when its package is missing): MASS (Boston, Pima),
# lars (diabetes with its interactions), mlbench (Sonar), spls (prostate
# expression, n < p). Writes bench/adaptive/cv.csv (one row per method,
# data set and fold) and prints the summary that RESULTS.md quotes.

args <- commandArgs(trailingOnly = TRUE)
only <- sub("^--only=", "", grep("^--only=", args, value = TRUE))
repeats <- as.integer(sub("^--repeats=", "",
                          c(grep("^--repeats=", args, value = TRUE),
                            "--repeats=2")[1]))
# --peers-from=FILE: the peers' rows from an earlier run's csv (the folds
# are seeded, so they are the same), only dravik is fitted
peers_from <- sub("^--peers-from=", "",
                  grep("^--peers-from=", args, value = TRUE))
here <- "bench/adaptive"
suppressPackageStartupMessages(library(dravik))

have <- function(pkg) requireNamespace(pkg, quietly = TRUE)
data_sets <- function() {
  out <- list()
  if (have("MASS")) {
    b <- MASS::Boston
    out$boston <- list(x = as.matrix(b[, -14]), y = b$medv,
                       family = "gaussian")
    pima <- rbind(MASS::Pima.tr, MASS::Pima.te)
    out$pima <- list(x = as.matrix(pima[, -8]),
                     y = as.numeric(pima$type == "Yes"), family = "binomial")
  }
  if (have("lars")) {
    e <- new.env()
    utils::data("diabetes", package = "lars", envir = e)
    out$diabetes <- list(x = unclass(e$diabetes$x2), y = e$diabetes$y,
                         family = "gaussian")
  }
  if (have("mlbench")) {
    e <- new.env()
    utils::data("Sonar", package = "mlbench", envir = e)
    out$sonar <- list(x = as.matrix(e$Sonar[, 1:60]),
                      y = as.numeric(e$Sonar$Class == "M"),
                      family = "binomial")
  }
  if (have("pls")) {
    e <- new.env()
    utils::data("gasoline", package = "pls", envir = e)
    out$gasoline <- list(x = unclass(e$gasoline$NIR), y = e$gasoline$octane,
                         family = "gaussian")
  }
  if (have("spls")) {
    e <- new.env()
    utils::data("prostate", package = "spls", envir = e)
    out$prostate <- list(x = e$prostate$x, y = e$prostate$y,
                         family = "binomial")
  }
  if (length(only)) out <- out[grepl(only, names(out))]
  out
}

dravik_method <- function(...) {
  extra <- list(...)
  function(x, y, x_test, family) {
    fit <- suppressWarnings(do.call(dravik, c(list(x, y, family = family),
                                              extra)))
    # binomial: predict() integrates over the posterior of the linear
    # predictor; the plug-in probability at its mean beside it
    list(pred = predict(fit, x_test, type = "response"), kept = sum(fit$pip),
         plugin = if (family == "binomial") plogis(predict(fit, x_test)))
  }
}
glmnet_method <- function(s) function(x, y, x_test, family) {
  f <- glmnet::cv.glmnet(x, y, family = family)
  list(pred = drop(predict(f, x_test, s = s, type = "response")),
       kept = sum(as.numeric(coef(f, s = s))[-1] != 0))
}
susie_method <- function(x, y, x_test, family) {
  f <- suppressMessages(suppressWarnings(susieR::susie(x, y)))
  list(pred = drop(predict(f, x_test)), kept = sum(f$pip))
}
varbvs_method <- function(x, y, x_test, family) {
  f <- suppressWarnings(varbvs::varbvs(x, NULL, y, family = family,
                                       verbose = FALSE))
  type <- if (family == "gaussian") "link" else "response"
  list(pred = drop(predict(f, x_test, type = type)), kept = sum(f$pip))
}

methods_for <- function(family) {
  common <- list(`dravik default` = dravik_method(),
                 `glmnet min` = glmnet_method("lambda.min"),
                 `glmnet 1se` = glmnet_method("lambda.1se"),
                 varbvs = varbvs_method)
  if (family == "gaussian") {
    c(common[1], list(
      `dravik adaptive` = dravik_method(hierarchy = "adaptive"),
      `dravik adaptive factorised` = dravik_method(hierarchy = "adaptive",
                                                   credible_sets = FALSE),
      `dravik gamma` = dravik_method(hierarchy = "gamma")),
      common[-1], list(susieR = susie_method))
  } else {
    c(common[1], list(
      `dravik adaptive` = dravik_method(hierarchy = "adaptive"),
      `dravik adaptive factorised` = dravik_method(hierarchy = "adaptive",
                                                   credible_sets = FALSE)),
      common[-1])
  }
}

# Linear: squared error over the test variance (of the whole response);
# binomial: log loss, probabilities kept inside [1e-6, 1 - 1e-6].
loss <- function(y, pred, family, scale) {
  if (family == "gaussian") return(mean((y - pred)^2) / scale)
  p <- pmin(pmax(pred, 1e-6), 1 - 1e-6)
  -mean(y * log(p) + (1 - y) * log(1 - p))
}

rows <- list()
for (name in names(sets <- data_sets())) {
  d <- sets[[name]]
  n <- nrow(d$x)
  scale <- if (d$family == "gaussian") mean((d$y - mean(d$y))^2) else 1
  for (r in seq_len(repeats)) {
    set.seed(1000 * r + 7)
    # folds stratified by outcome for a binary response
    fold <- integer(n)
    for (g in split(seq_len(n), if (d$family == "binomial") d$y else 1)) {
      fold[g] <- sample(rep_len(1:5, length(g)))
    }
    for (k in 1:5) {
      test <- fold == k
      ms <- methods_for(d$family)
      if (length(peers_from)) ms <- ms[grepl("^dravik", names(ms))]
      for (m in names(ms)) {
        t0 <- proc.time()[["elapsed"]]
        out <- ms[[m]](d$x[!test, , drop = FALSE], d$y[!test],
                       d$x[test, , drop = FALSE], d$family)
        time <- proc.time()[["elapsed"]] - t0
        preds <- list(out$pred)
        names(preds) <- m
        if (!is.null(out$plugin)) {
          preds[[paste(m, "plug-in")]] <- out$plugin
        }
        for (v in names(preds)) {
          rows[[length(rows) + 1]] <- data.frame(
            data = name, family = d$family, method = v,
            fold = (r - 1) * 5 + k,
            loss = loss(d$y[test], preds[[v]], d$family, scale),
            kept = out$kept, time = time)
        }
      }
    }
    cat(sprintf("%s: repeat %d done\n", name, r))
  }
}
res <- do.call(rbind, rows)
if (length(peers_from)) {
  old <- utils::read.csv(peers_from, stringsAsFactors = FALSE)
  old <- old[!grepl("^dravik", old$method) & old$data %in% res$data, ]
  res <- rbind(res, old[, names(res)])
}
utils::write.csv(res, file.path(here, if (length(only)) {
  paste0("cv-", gsub("[^a-z]", "-", only), ".csv")
} else "cv.csv"), row.names = FALSE)

# Mean loss per method, and each method's difference from the best peer
# (glmnet, susieR, varbvs), paired over folds, with its standard error.
for (name in unique(res$data)) {
  r <- res[res$data == name, ]
  wide <- tapply(r$loss, list(r$fold, r$method), mean)
  peers <- intersect(colnames(wide), c("glmnet min", "glmnet 1se", "susieR",
                                       "varbvs"))
  best <- peers[which.min(colMeans(wide[, peers, drop = FALSE]))]
  cat(sprintf("\n%s (%s, n = %d, p = %d): loss by method; diff vs %s\n",
              name, r$family[1], nrow(sets[[name]]$x),
              ncol(sets[[name]]$x), best))
  for (m in colnames(wide)) {
    diff <- wide[, m] - wide[, best]
    cat(sprintf("  %-28s %.4f  diff %+.4f +- %.4f  kept %5.1f  time %.2fs\n",
                m, mean(wide[, m]), mean(diff), sd(diff) / sqrt(nrow(wide)),
                mean(r$kept[r$method == m]), mean(r$time[r$method == m])))
  }
}
