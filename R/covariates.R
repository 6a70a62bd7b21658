# Covariates: columns kept in every model, never selected and not shrunk
# (age, sex, principal components of ancestry), as varbvs's `Z` or
# glmnet's `penalty.factor = 0` keep them.
#
# Linear models: the covariates are projected out of the response and of
# every predictor, which under a flat prior on their coefficients gives
# exactly the posterior of the others. The compiled sources project the
# predictors as they read them (from an orthonormal basis Q of the
# centred, weighted covariates and Q'z_j for each column), so `x` is never
# copied. The covariates' coefficients are then the weighted least-squares
# fit of the response less the predictors' part: with no predictor
# included, the least-squares fit itself.
#
# Logistic model: the covariates (centred and scaled) become columns of the
# design after the intercept, held in every fit with a flat prior, as the
# intercept is held.

# `covariates` as a numeric matrix with one row per observation and named
# columns (a data frame is expanded as model.matrix() expands it, without
# its intercept), or NULL. A data frame's terms and factor levels ride as
# attribute "coding"; given `coding` (those of the fit), new rows are coded
# by them, so that a factor holding fewer levels, or the same in another
# order, gets the fit's columns.
check_covariates <- function(covariates, n, call, coding = NULL) {
  if (is.null(covariates)) return(NULL)
  frame_coding <- NULL
  if (is.data.frame(covariates)) {
    if (nrow(covariates) != n) {
      abort_arg("covariates", sprintf("a data frame with %d rows", n),
                covariates, call)
    }
    old <- options(na.action = "na.pass")
    on.exit(options(old))
    form <- if (is.null(coding)) ~ . else coding$terms
    frame <- stats::model.frame(form, covariates, na.action = stats::na.pass,
                                xlev = coding$xlevels)
    if (!is.null(coding)) {
      check_new_classes(coding$terms, frame, "covariates", call)
    }
    terms <- attr(frame, "terms")
    covariates <- stats::model.matrix(terms, frame)[, -1L, drop = FALSE]
    frame_coding <- list(terms = terms,
                         xlevels = stats::.getXlevels(terms, frame))
  } else if (is_plain_numeric(covariates) && is.null(dim(covariates))) {
    covariates <- matrix(covariates, ncol = 1L,
                         dimnames = list(NULL, "covariate"))
  }
  if (!is.matrix(covariates) || !is_plain_numeric(covariates) ||
      nrow(covariates) != n || ncol(covariates) < 1L) {
    abort_arg("covariates",
              sprintf("a numeric matrix or data frame with %d rows", n),
              covariates, call)
  }
  storage.mode(covariates) <- "double"
  if (any(bad <- !is.finite(covariates))) {
    where <- which(bad, arr.ind = TRUE)[1, ]
    dravik_abort(sprintf(
      "`covariates` must be finite, but covariates[%d, %d] is %s.",
      where[1], where[2], format(covariates[where[1], where[2]])),
      call = call, class = "dravik_error_argument")
  }
  if (is.null(colnames(covariates))) {
    colnames(covariates) <- paste0("covariate", seq_len(ncol(covariates)))
  }
  attr(covariates, "assign") <- NULL
  attr(covariates, "contrasts") <- NULL
  attr(covariates, "coding") <- frame_coding
  covariates
}

# The covariates of a one-sided formula, evaluated in `data` for every
# row (NA kept, for the model frame's na.action to see). With `rows`, the
# matrix of those rows alone, factors' unused levels dropped as lm() drops
# them after `subset`; it carries the terms (poly()'s basis and the like)
# and factor levels that new rows are coded with, given back as `coding`.
covariate_matrix <- function(covariates, data, call, rows = NULL,
                             coding = NULL) {
  if (length(covariates) != 2L) {
    abort_arg("covariates", "a one-sided formula such as `~ age + sex`",
              covariates, call)
  }
  form <- if (is.null(coding)) covariates else coding$terms
  whole <- stats::model.frame(form, data, na.action = stats::na.pass,
                              xlev = coding$xlevels)
  if (!is.null(coding)) check_new_classes(coding$terms, whole, "newdata", call)
  terms <- attr(whole, "terms")
  if (!is.null(rows)) {
    whole <- whole[rows, , drop = FALSE]
    whole[] <- lapply(whole, function(v) if (is.factor(v)) droplevels(v) else v)
  }
  old <- options(na.action = "na.pass")
  on.exit(options(old))
  out <- stats::model.matrix(terms, whole)
  out <- out[, colnames(out) != "(Intercept)", drop = FALSE]
  attr(out, "assign") <- NULL
  attr(out, "contrasts") <- NULL
  if (!is.null(rows)) {
    attr(out, "coding") <- list(terms = terms,
                                xlevels = stats::.getXlevels(terms, whole))
  }
  out
}

# The design `d` (from design_source(), weights already in it) with the
# covariates `cov` (check_covariates()) taken in as `model` takes them.
covariate_design <- function(d, cov, weights, model, call) {
  n <- as.integer(d$n)
  w <- if (is.null(weights)) rep(1, n) else weights
  total <- sum(w)
  center <- colSums(w * cov) / total
  centred <- sweep(cov, 2L, center)
  spread <- sqrt(colSums(w * centred * centred) / total)
  if (any(flat <- spread <= sqrt(.Machine$double.eps) * pmax(abs(center), 1))) {
    dravik_abort(sprintf(paste0(
      "`covariates` column \"%s\" is constant: the intercept already ",
      "holds it."), colnames(cov)[which(flat)[1]]),
      call = call, class = "dravik_error_argument")
  }
  d$covariates <- list(x = cov, center = center, scale = spread,
                       names = colnames(cov))
  # collinear covariates have no coefficients of their own, in any model
  decomposition <- qr(sqrt(w) * centred)
  if (decomposition$rank < ncol(cov)) {
    dravik_abort(
      "The columns of `covariates` are collinear; leave the redundant ones out.",
      call = call, class = "dravik_error_argument")
  }
  if (model$noise) {
    basis <- qr.Q(decomposition)
    # Q'z_j for every predictor: one pass over x per covariate, one call
    gamma <- matrix(design_crossprods(d, basis), ncol = ncol(basis))
    left <- d$xtx - rowSums(gamma * gamma)
    # a predictor the covariates explain is left with nothing to fit
    spent <- d$xtx > 0 & left <= 1e-9 * d$xtx
    d$inv_scale[spent] <- 0
    gamma[spent, ] <- 0
    d$xtx <- ifelse(spent | d$xtx == 0, 0, pmax(left, 0))
    d$covariate_basis <- basis
    d$covariate_gamma <- as.double(t(gamma))
  } else {
    d$covariate_columns <- sweep(centred, 2L, spread, "/")
    d$offset <- d$offset + ncol(cov)
  }
  d
}

# The number of covariate columns a design holds beside its predictors.
held_covariates <- function(d) {
  if (is.null(d$covariate_columns)) 0L else ncol(d$covariate_columns)
}

# The response of a linear fit with covariates: `scaled_y` (centred,
# weighted) with the covariates projected out, and scaled by what is left,
# so that the priors speak of the variation the covariates do not explain.
project_response <- function(scaled_y, d) {
  if (is.null(d$covariate_basis)) return(scaled_y)
  basis <- d$covariate_basis
  left <- scaled_y$y - drop(basis %*% crossprod(basis, scaled_y$y))
  spread <- sqrt(sum(left * left) / observations(scaled_y))
  scaled_y$y <- left / spread
  scaled_y$scale <- scaled_y$scale * spread
  scaled_y
}

# The intercept and covariates' coefficients of a fit, given the
# predictors' part of the linear predictor (`xb`): linear models, the
# weighted least-squares fit of y - xb, with sds at the fit's noise
# precision `tau_e` (on the scale of y); logistic model, the weighted
# maximum-likelihood fit with xb as an offset, with sds from its Fisher
# information. With no predictor included (xb = 0) these are lm()'s and
# glm()'s fits of y on the covariates. (The logistic model's own values
# of its covariates' columns come from its quadratic bound, which is not
# the likelihood; they serve the selection only.)
held_covariate_fit <- function(model, cov, y, xb, weights, tau_e) {
  w <- if (is.null(weights)) rep(1, length(y)) else weights
  design <- cbind(1, cov$x)
  k <- seq_len(ncol(design))
  if (model$noise) {
    fit <- stats::lm.wfit(design, y - xb, w)
    dispersion <- 1 / tau_e
  } else {
    fit <- suppressWarnings(stats::glm.fit(design, y, weights = w, offset = xb,
                                           family = stats::binomial()))
    dispersion <- 1
  }
  # no column is pivoted: the covariates were checked for collinearity
  unscaled <- chol2inv(fit$qr$qr[k, k, drop = FALSE])
  sd <- sqrt(diag(unscaled) * dispersion)
  vcov <- unscaled * dispersion
  dimnames(vcov) <- rep(list(c("(Intercept)", cov$names)), 2L)
  list(intercept = fit$coefficients[[1]],
       coefficients = stats::setNames(fit$coefficients[-1], cov$names),
       sd = stats::setNames(sd[-1], cov$names), vcov = vcov,
       unscaled = unscaled, row_weights = fit$weights,
       eta = drop(design %*% fit$coefficients))
}

# How the intercept and covariates' fit moves with the predictors'
# coefficients b: it is (D'WD)^-1 D'W (y - X b) (at its last weights W,
# the working weights for glm), so its derivative in b is -A with
# A = (D'WD)^-1 D'W X, one row per column of D = [1, covariates]. vcov()
# and predict(se.fit = TRUE) carry the predictors' variance through it.
# One pass over x per column of D; x_j = scale_j z_j + center_j.
covariate_sensitivity <- function(fit, cov, plain, scale, center) {
  v <- fit$row_weights * cbind(1, cov$x)
  # in one call
  zv <- design_crossprods(plain, v)[plain$offset + seq_along(center), ,
                                    drop = FALSE]
  dwx <- scale * zv + outer(center, colSums(v))
  fit$unscaled %*% t(dwx)
}
