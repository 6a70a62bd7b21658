# The real responses of realcv.R: each entry a function returning the
# design `x` (a numeric matrix), the response `y` (numeric, or 0/1), the
# `family`, a `note` (where it comes from, what was cut) and the `seed` of
# its folds. Factors become treatment contrasts and interactions are
# expanded by model.matrix(); nothing is planted.

need <- function(pkg) {
  if (!requireNamespace(pkg, quietly = TRUE)) {
    stop(sprintf("package %s is not installed (bench/install-peers.sh)", pkg))
  }
}

from_package <- function(name, pkg) {
  need(pkg)
  e <- new.env()
  utils::data(list = name, package = pkg, envir = e)
  e[[name]]
}

expanded <- function(formula, data) {
  x <- stats::model.matrix(formula, data)[, -1, drop = FALSE]
  storage.mode(x) <- "double"
  x
}

real_datasets <- function(quick = FALSE) {
  sets <- list(
    # housing values of Boston's tracts: the 13 predictors and all their
    # pairwise products, a dense design of correlated terms
    boston_interactions = function() {
      b <- from_package("Boston", "MASS")
      list(x = expanded(~ .^2, b[setdiff(names(b), "medv")]),
           y = log(b$medv), family = "gaussian", seed = 1,
           note = "MASS::Boston, log(medv) on 13 predictors and their 78 products.")
    },
    # wages of the 1985 Current Population Survey: factors (occupation,
    # sector, region, ...) and all pairwise interactions
    cps_interactions = function() {
      d <- from_package("CPS1985", "AER")
      list(x = expanded(~ .^2, d[setdiff(names(d), "wage")]),
           y = log(d$wage), family = "gaussian", seed = 2,
           note = paste("AER::CPS1985, log(wage) on 10 variables (6 factors)",
                        "and their pairwise interactions."))
    },
    # body mass index of heterogeneous-stock mice on their genotypes: a
    # polygenic trait
    mice_bmi = function() {
      need("BGLR")
      e <- new.env()
      utils::data(list = "mice", package = "BGLR", envir = e)
      x <- e$mice.X[, seq(1, ncol(e$mice.X), by = 5)]
      storage.mode(x) <- "double"
      list(x = x, y = e$mice.pheno$Obesity.BMI, family = "gaussian",
           seed = 3,
           note = paste("BGLR::mice, Obesity.BMI on every fifth of the",
                        "10346 markers (time)."))
    },
    # diabetes in Pima women: seven clinical measurements
    pima = function() {
      d <- rbind(from_package("Pima.tr", "MASS"), from_package("Pima.te", "MASS"))
      list(x = expanded(~ . - type, d), y = as.numeric(d$type == "Yes"),
           family = "binomial", seed = 4,
           note = "MASS::Pima.tr and Pima.te together, type on 7 measurements.")
    },
    # malignancy of breast biopsies: nine cytology scores
    biopsy = function() {
      d <- stats::na.omit(from_package("biopsy", "MASS"))
      list(x = as.matrix(d[paste0("V", 1:9)]) + 0,
           y = as.numeric(d$class == "malignant"), family = "binomial",
           seed = 5,
           note = "MASS::biopsy without its rows with a missing score.")
    },
    # radar returns: 33 varying signals (V2 is constant)
    ionosphere = function() {
      d <- from_package("Ionosphere", "mlbench")
      x <- as.matrix(d[paste0("V", 3:34)])
      list(x = cbind(V1 = as.numeric(d$V1 == "1"), x),
           y = as.numeric(d$Class == "good"), family = "binomial", seed = 6,
           note = "mlbench::Ionosphere, V1 as 0/1, V2 (constant) left out.")
    },
    # mortgage denials in Boston: ratios, credit histories (factors) and
    # their pairwise interactions
    hmda_interactions = function() {
      d <- from_package("HMDA", "AER")
      list(x = expanded(~ .^2, d[setdiff(names(d), "deny")]),
           y = as.numeric(d$deny == "yes"), family = "binomial", seed = 7,
           note = paste("AER::HMDA, deny on 13 variables and their pairwise",
                        "interactions."))
    },
    # prostate tumours against normal tissue from expression profiles,
    # n < p
    prostate_expression = function() {
      need("sda")
      e <- new.env()
      utils::data(list = "singh2002", package = "sda", envir = e)
      x <- e$singh2002$x
      # the 2000 genes of largest variance over all the arrays (the labels
      # unseen), for time
      x <- x[, order(apply(x, 2, stats::var), decreasing = TRUE)[1:2000]]
      list(x = x, y = as.numeric(e$singh2002$y == "cancer"),
           family = "binomial", seed = 8,
           note = paste("sda::singh2002 (102 arrays), the 2000 of 6033 genes",
                        "of largest variance (label-blind, for time)."))
    }
  )
  if (quick) sets[c("pima", "boston_interactions")] else sets
}

# Folds stratified by outcome for a binary response, so every fold holds
# both outcomes; the same folds for every script that reads these sets.
make_folds <- function(y, family, k, seed) {
  set.seed(seed)
  if (family == "binomial") {
    folds <- integer(length(y))
    for (v in 0:1) {
      at <- which(y == v)
      folds[at] <- sample(rep_len(seq_len(k), length(at)))
    }
    return(folds)
  }
  sample(rep_len(seq_len(k), length(y)))
}

# Fold f of data set `d`: its held-out rows (`test`), the training rows
# and the held-out predictors. Predictors constant in the training rows
# are constant for every method: dropped here, as glmnet and varbvs would
# stumble on them.
fold_split <- function(d, folds, f) {
  test <- folds == f
  x <- d$x[!test, , drop = FALSE]
  keep <- apply(x, 2, function(col) any(col != col[1]))
  list(test = test, x = x[, keep, drop = FALSE], y = d$y[!test],
       x_test = d$x[test, keep, drop = FALSE])
}
