#' Coefficients, fitted values and predictions of a dravik fit
#'
#' `coef()` gives the posterior means of the whole linear predictor on the
#' scale of the data: the intercept, then the covariates held in every
#' model (if any), then the predictors, as [glm()] lists them; [vcov()],
#' [confint()] and `tidy()` give the same coefficients in the same order.
#' `fitted()` gives the fitted means at the posterior means: fitted values
#' for `"gaussian"`, probabilities for `"binomial"`. `predict()` evaluates
#' the linear predictor (`type = "link"`) at the posterior means, for the
#' data of the fit or for new data, or the mean (`type = "response"`), or
#' the predicted class of a logistic fit (`type = "class"`: the second
#' level where the linear predictor exceeds 0). An offset of a formula fit
#' is added back (from `newdata` for new data).
#'
#' For `"binomial"`, `type = "response"` is the predictive probability:
#' the logistic function averaged over the posterior of the linear
#' predictor, by the probit approximation `plogis(eta / sqrt(1 + pi s^2 /
#' 8))`, with `eta` the linear predictor and `s^2` its posterior variance
#' (the square of `se.fit` below; for the fit's own rows, without the
#' covariates' part). Uncertain predictions move towards 1/2; in
#' cross-validation this lowered the log loss on two real data sets of
#' three and left the third as it was (`bench/adaptive/RESULTS.md`). It
#' therefore differs from `fitted()`, which stays at the posterior means,
#' as `residuals()` and `deviance()` do.
#'
#' Rows of new data with a missing value (`NA`, `NaN`) in a variable the
#' prediction needs get `NA`, as [predict.lm()] gives them; `na.action`
#' decides what is returned for them.
#'
#' With `se.fit = TRUE` the standard error of each prediction is the
#' posterior standard deviation of the linear predictor under the
#' factorised posterior of the fit, `sqrt(r' V r)` with `r` the row's
#' values (1, covariates, predictors) and `V` = [vcov()]: without
#' covariates, `sum_j (x_j - c_j)^2 Var(b_j)`, the predictors' coefficients
#' independent and `c_j` the centre of column j in the fit's data, plus, for
#' the logistic model, the posterior variance of the intercept; with
#' covariates, also the variance of their fit given the predictors' part.
#' The linear models take the mean of `y` (and the covariates' fit) at the
#' fit's noise precision. It includes the uncertainty about
#' inclusion but not the noise of a new observation (`residual.scale`
#' gives that). For `type = "response"` the logistic model's standard error
#' is carried to the probability scale by the delta method, as
#' [predict.glm()] does. For the rows of the fit itself, a fit made with
#' a formula rebuilds them ([model.matrix()]); one made from `x` and `y`
#' holds no copy of `x`, so give its rows as `newx`.
#'
#' @param object A fit returned by [dravik()].
#' @param newdata New observations: for a fit made with a formula, a data
#'   frame (or a list, as [predict.lm()] takes) holding every variable of
#'   the formula that varies (a missing one is an error, never read from
#'   elsewhere); otherwise a numeric matrix (or data frame), or a sparse
#'   matrix of the Matrix package, with the columns of `x`, matched by name
#'   when it has them all and the fit's names are distinct, else by
#'   position. `NULL` (default) uses the data of the fit.
#' @param type `"link"` (default) for the linear predictor, `"response"`
#'   for the mean (a probability for `"binomial"`), `"class"` (binomial
#'   only) for the more probable outcome. Link and response agree for
#'   `"gaussian"`.
#' @param newx The same as `newdata`, the name glmnet users know: give one
#'   of the two.
#' @param covariates For new data of a fit with covariates: their values
#'   for the new rows, as the fit took them (a matrix or data frame, whose
#'   factors are coded with the fit's levels; columns matched by name
#'   where they hold the fit's names, else by position); a row with a missing value
#'   predicts `NA`. A fit whose covariates were a formula reads them from
#'   `newdata`.
#' @param se.fit Also return standard errors (default `FALSE`); not for
#'   `type = "class"`.
#' @param na.action What to do with rows of new data holding a missing
#'   value: [na.pass()] (default) and [na.exclude()] give `NA` in their
#'   place, [na.omit()] leaves them out, [na.fail()] refuses them.
#' @param ... Unused: anything given is an error (there is no `interval`
#'   or `s`; see [confint.dravik()] for credible intervals).
#' @return `coef()`: a named numeric vector, intercept, covariates and
#'   predictors. `fitted()` and `predict()`: a numeric vector with one value
#'   per observation; `type = "class"`, a factor with the two levels of the
#'   response (`"0"`, `"1"` for a 0/1 response, `"FALSE"`, `"TRUE"` for a
#'   logical one). With `se.fit = TRUE`, a list with `fit`, `se.fit` and
#'   `residual.scale` ([sigma()] of the fit), as [predict.glm()] gives.
#' @name dravik-predict
#' @examples
#' fit <- dravik(am ~ hp + wt + qsec, data = mtcars, family = "binomial")
#' coef(fit)
#' head(fitted(fit))
#' predict(fit, newdata = data.frame(hp = 110, wt = 2.6, qsec = 16.5),
#'         type = "response")
#' table(predicted = predict(fit, type = "class"), observed = mtcars$am)
#'
#' # glmnet's habit: a matrix of new rows as `newx`; standard errors
#' fit_x <- dravik(as.matrix(mtcars[, -1]), mtcars$mpg)
#' predict(fit_x, newx = as.matrix(mtcars[1:3, -1]), se.fit = TRUE)
NULL

#' @rdname dravik-predict
#' @export
coef.dravik <- function(object, ...) {
  full_coefficients(object)
}

# Intercept, covariates, predictors: the whole linear predictor.
full_coefficients <- function(object) {
  b <- object$coefficients
  held <- object$covariates$coefficients
  if (is.null(held)) return(b)
  c(b[1], held, b[-1])
}

#' @rdname dravik-predict
#' @export
fitted.dravik <- function(object, ...) {
  stats::napredict(object$na.action, object$fitted.values)
}

#' @rdname dravik-predict
#' @export
predict.dravik <- function(object, newdata = NULL, type = "link", newx = NULL,
                           covariates = NULL, se.fit = FALSE,
                           na.action = stats::na.pass, ...) {
  call <- sys.call()
  check_dots_empty(environment(), call)
  arg <- "newdata"
  if (!is.null(newx)) {
    if (!is.null(newdata)) {
      dravik_abort("Give `newdata` or `newx`, not both.", call = call,
                   class = "dravik_error_argument")
    }
    newdata <- newx
    arg <- "newx"
  }
  type <- check_choice(type, "type", c("link", "response", "class"),
                       call = call)
  se.fit <- check_flag(se.fit, "se.fit", call = call)
  family <- stats::family(object)
  # classes are the two outcomes of a binary response
  if (type == "class" && is.null(object$levels)) {
    abort_arg("type", sprintf("\"link\" or \"response\" for family \"%s\"",
                              family$family), type, call)
  }
  if (type == "class" && se.fit) {
    abort_arg("type", "\"link\" or \"response\" with `se.fit = TRUE`",
              type, call)
  }
  # the posterior variance of eta, for a logistic fit's probabilities
  # (predictive.R)
  link_var <- NULL
  integrate <- type == "response" && !mean_is_linear(family)
  if (is.null(newdata)) {
    eta <- stats::napredict(object$na.action, object$linear.predictors)
    if (integrate) {
      link_var <- stats::napredict(object$na.action, object$link_variance)
    }
    se <- if (se.fit) {
      stats::napredict(object$na.action, fitted_se(object))
    }
  } else {
    new <- if (is.null(object$terms)) {
      matrix_newdata(object, newdata, arg, call)
    } else {
      formula_newdata(object, newdata, arg, call)
    }
    lead <- covariate_rows(object, newdata, covariates, length(new$complete),
                           call)
    ok <- new$complete & lead$complete
    eta <- rep(NA_real_, length(ok))
    se <- if (se.fit) eta
    x <- new$x[lead$complete[new$complete], , drop = FALSE]
    eta[ok] <- as.vector(x %*% object$coefficients[-1]) +
      object$coefficients[[1]] + lead$part[ok]
    if (!is.null(object$offset)) {
      eta <- eta + prediction_offset(object, newdata, call)
    }
    if (se.fit) se[ok] <- sqrt(linear_predictor_variance(object, x,
                                                         lead$z[ok, , drop = FALSE]))
    names(eta) <- new$names
    kept <- na_rows(na.action, eta)
    if (integrate) {
      link_var <- eta
      link_var[ok] <- linear_predictor_variance(object, x,
                                                lead$z[ok, , drop = FALSE])
      link_var <- kept$apply(link_var)
    }
    eta <- kept$apply(eta)
    if (se.fit) se <- kept$apply(stats::setNames(se, new$names))
  }
  fit <- switch(type,
    link = eta,
    response = if (integrate) {
      integrated_probability(eta, link_var)
    } else {
      family$linkinv(eta)
    },
    class = factor(object$levels[1 + (eta > 0)], levels = object$levels)
  )
  if (!se.fit) return(fit)
  # the mean's slope in eta, for a canonical link its variance function
  if (integrate) se <- se * family$variance(fit)
  list(fit = fit, se.fit = se, residual.scale = stats::sigma(object))
}

# What `na.action` makes of predictions with NA: a function applied to the
# predictions (and their standard errors), as predict.lm() applies it.
na_rows <- function(na.action, eta) {
  if (is.character(na.action)) na.action <- get(na.action, mode = "function")
  frame <- na.action(data.frame(eta = eta))
  omitted <- attr(frame, "na.action")
  list(apply = function(v) {
    if (is.null(omitted)) v else stats::napredict(omitted, v[-omitted])
  })
}

# sum_j (x_j - c_j)^2 Var(b_j) of each row of `x` (the predictors of new
# rows), plus the variance of the intercept and covariates' part at `z`
# (their values, one row each; no column without covariates).
linear_predictor_variance <- function(object, x, z) {
  # [1, z, x] V [1, z, x]' with V = vcov(), whose predictors' block is
  # diagonal: never a p x p matrix
  v <- object$sd^2
  a <- sensitivity(object)
  lead <- cbind(1, z)
  own <- own_block(object) + a %*% (v * t(a))
  across <- as.matrix(x %*% (t(a) * v))
  pmax(as.vector((x * x) %*% v) - 2 * rowSums(lead * across) +
         rowSums((lead %*% own) * lead), 0)
}

# The same for the rows of the fit, read from its linear predictor's parts
# where no copy of x is held: only the fit's own data frame or matrix.
fitted_se <- function(object) {
  x <- tryCatch(stats::model.matrix(object)[, -1L, drop = FALSE],
                error = function(e) NULL)
  if (is.null(x)) {
    dravik_abort(paste0(
      "A fit made from `x` and `y` holds no copy of `x`: give the rows as ",
      "`newx` for their standard errors."),
      call = sys.call(-1), class = "dravik_error_argument")
  }
  z <- if (is.null(object$covariates)) matrix(0, nrow(x), 0) else
    as.matrix(object$covariates$x)
  sqrt(linear_predictor_variance(object, x, z))
}

# The covariates' part of the linear predictor for `rows` new rows, with
# their values (`z`, no column without covariates).
covariate_rows <- function(object, newdata, covariates, rows, call) {
  held <- object$covariates
  if (is.null(held)) {
    return(list(part = numeric(rows), z = matrix(0, rows, 0),
                complete = rep(TRUE, rows)))
  }
  if (is.null(covariates) && !is.null(held$formula)) {
    if (!is.null(held$coding)) {
      check_newdata_variables(held$coding$terms, newdata, "newdata",
                              "covariates formula", call)
    }
    covariates <- covariate_matrix(held$formula, newdata, call,
                                   coding = held$coding)
  }
  if (is.null(covariates)) {
    dravik_abort(paste0(
      "The fit holds covariates: give their values for the new rows as ",
      "`covariates`."), call = call, class = "dravik_error_argument")
  }
  # a row with a missing covariate predicts NA, as one missing a predictor
  if (NROW(covariates) != rows) check_covariates(covariates, rows, call)
  complete <- stats::complete.cases(covariates)
  given <- if (is.null(dim(covariates))) covariates[complete] else
    covariates[complete, , drop = FALSE]
  given <- check_covariates(given, sum(complete), call,
                            coding = held$frame_coding)
  # named columns are matched by name, as the predictors' are
  names <- names(held$coefficients)
  if (!anyDuplicated(names) && all(names %in% colnames(given))) {
    given <- newdata_columns(given, names, "covariates", "", call)
  }
  if (ncol(given) != length(held$coefficients)) {
    abort_arg("covariates", sprintf("%d columns, as the fit's covariates",
                                    length(held$coefficients)),
              covariates, call)
  }
  z <- matrix(0, rows, ncol(given), dimnames = list(NULL, colnames(given)))
  z[complete, ] <- given
  list(part = drop(z %*% held$coefficients), z = z, complete = complete)
}

# New data for a fit made with x and y: the same columns, by name if it has
# them all, else by position; a dense or sparse matrix or a data frame of
# numeric columns. Returns the complete rows' matrix, which rows are
# complete, and the row names.
matrix_newdata <- function(object, newdata, arg, call) {
  names <- names(object$pip)
  p <- length(names)
  expected <- sprintf("a numeric or sparse matrix with %d columns", p)
  if (is.data.frame(newdata) &&
      all(vapply(newdata, is_plain_numeric, NA))) {
    newdata <- as.matrix(newdata)
  }
  if (is.matrix(newdata) && is.raw(newdata)) {
    newdata <- matrix(as.double(newdata), nrow(newdata),
                      dimnames = dimnames(newdata))
  }
  sparse <- inherits(newdata, "sparseMatrix")
  if (!sparse && (!is.matrix(newdata) || !is_plain_numeric(newdata))) {
    abort_arg(arg, expected, newdata, call)
  }
  newdata <- newdata_columns(newdata, names, arg, expected, call)
  missing <- if (sparse) {
    m <- methods::as(newdata, "TsparseMatrix")
    unique(m@i[is.na(m@x)] + 1L)
  } else {
    which(rowSums(is.na(newdata)) > 0)
  }
  complete <- !seq_len(nrow(newdata)) %in% missing
  x <- newdata[complete, , drop = FALSE]
  if (sparse) {
    if (any(!is.finite(methods::as(x, "TsparseMatrix")@x))) {
      abort_arg(arg, "free of Inf", newdata, call)
    }
  } else {
    x <- check_design_matrix(x, arg, call = call)
  }
  list(x = x, complete = complete, names = rownames(newdata))
}

# The columns of `newdata` in the fit's order: by name where each of the
# fit's names says one column on both sides, else by position. A fit whose
# names repeat cannot be matched by name (each name would read its first
# column), and a name the fit needs held twice in `newdata` is ambiguous.
newdata_columns <- function(newdata, names, arg, expected, call) {
  given <- colnames(newdata)
  by_name <- !anyDuplicated(names) && all(names %in% given)
  if (by_name) {
    twice <- names[names %in% given[duplicated(given)]]
    if (length(twice)) {
      dravik_abort(sprintf(paste0(
        "`%s` must hold each column of the fit once, but column `%s` ",
        "appears %d times."), arg, twice[1], sum(given == twice[1])),
        call = call, class = "dravik_error_argument")
    }
    return(newdata[, names, drop = FALSE])
  }
  if (ncol(newdata) != length(names)) abort_arg(arg, expected, newdata, call)
  newdata
}

# The model frame of new data (a data frame, or a list of variables as
# predict.lm() takes), rows with NA kept. Every variable of the formula
# that varies must come from `newdata`: model.frame() would otherwise read
# it from the formula's environment, failing there without a word about
# `newdata`, or, where lengths happen to agree, predicting from the wrong
# rows. Only a single value there (a constant such as `k` in `I(x * k)`)
# may stay out of `newdata`.
newdata_frame <- function(terms, object, newdata, arg, expected, call) {
  if (!is.list(newdata) || (is.object(newdata) && !is.data.frame(newdata))) {
    abort_arg(arg, expected, newdata, call)
  }
  check_newdata_variables(terms, newdata, arg, "formula", call)
  frame <- stats::model.frame(terms, newdata, na.action = stats::na.pass,
                              xlev = object$xlevels)
  check_new_classes(terms, frame, arg, call)
  frame
}

# A number given as text or as a factor in new rows would be expanded into
# other columns than the fit's, and predict without a word: refused, as
# predict.lm() refuses it, naming the argument.
check_new_classes <- function(terms, frame, arg, call) {
  classes <- attr(terms, "dataClasses")
  if (is.null(classes)) return(invisible())
  tryCatch(stats::.checkMFClasses(classes, frame), error = function(e) {
    dravik_abort(sprintf("`%s` must hold each variable as the fit took it: %s.",
                         arg, conditionMessage(e)),
                 call = call, class = "dravik_error_argument")
  })
  invisible()
}

# Refuses `newdata` lacking a variable of `terms` (the fit's formula, or
# its covariates' `what`) that is not a single value of their environment.
check_newdata_variables <- function(terms, newdata, arg, what, call) {
  env <- environment(terms)
  missing <- Filter(function(v) {
    !exists(v, envir = env) || NROW(get(v, envir = env)) != 1L
  }, setdiff(all.vars(terms), names(newdata)))
  if (length(missing)) {
    dravik_abort(sprintf(paste0(
      "`%s` must hold every variable the fit's %s uses, but %s ",
      "missing: %s."), arg, what,
      if (length(missing) == 1L) "one is" else "some are",
      paste0("`", missing, "`", collapse = ", ")),
      call = call, class = "dravik_error_argument")
  }
}

# New data for a fit made through the formula method: rows with NA in a
# variable of the model give NA.
formula_newdata <- function(object, newdata, arg, call) {
  terms <- stats::delete.response(object$terms)
  frame <- newdata_frame(terms, object, newdata, arg, "a data frame", call)
  complete <- stats::complete.cases(frame)
  frame <- frame[complete, , drop = FALSE]
  check_frame_finite(frame, arg, call)
  x <- predictor_matrix(terms, frame, object$contrasts)
  attr(x, "contrasts") <- NULL
  attr(x, "assign") <- NULL
  list(x = x, complete = complete, names = rownames(newdata))
}
