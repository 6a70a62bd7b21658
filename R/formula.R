# From a formula and a data frame to the predictor matrix and response, and
# the same for new data at prediction time.

formula_frame <- function(formula, data, call) {
  if (!inherits(formula, "formula") || length(formula) != 3L) {
    abort_arg("formula", "a two-sided formula such as `y ~ .`", formula,
              call)
  }
  if (!is.null(data) && !is.data.frame(data)) {
    abort_arg("data", "a data frame", data, call)
  }
  frame <- stats::model.frame(formula, data = data,
                              na.action = stats::na.pass,
                              drop.unused.levels = TRUE)
  check_frame_finite(frame, "data", call)
  terms <- stats::terms(frame)
  attr(terms, "intercept") <- 1L
  x <- predictor_matrix(terms, frame, NULL)
  if (ncol(x) == 0L) {
    abort_arg("formula", "a formula with at least one predictor", formula,
              call)
  }
  list(
    x = x,
    y = stats::model.response(frame),
    terms = terms,
    xlevels = stats::.getXlevels(terms, frame),
    contrasts = attr(x, "contrasts"),
    response = paste(deparse(formula[[2L]]), collapse = " ")
  )
}

# NA, NaN or Inf in a variable of the model is an error here, as in the
# x/y interface: dropping rows silently would change the data.
check_frame_finite <- function(frame, arg, call) {
  for (name in names(frame)) {
    col <- frame[[name]]
    bad <- if (is.numeric(col)) !is.finite(col) else is.na(col)
    if (is.matrix(bad)) bad <- rowSums(bad) > 0
    if (any(bad)) {
      row <- which(bad)[1]
      value <- if (is.matrix(col)) "not finite" else format(col[row])
      dravik_abort(
        sprintf(paste0("`%s` must not contain NA, NaN or Inf in the ",
                       "model's variables, but `%s` is %s in row %d."),
                arg, name, value, row),
        call = call, class = "dravik_error_argument"
      )
    }
  }
}

# Model matrix without its intercept column (the intercept is fitted apart).
predictor_matrix <- function(terms, frame, contrasts) {
  x <- stats::model.matrix(terms, frame, contrasts.arg = contrasts)
  keep <- colnames(x) != "(Intercept)"
  out <- x[, keep, drop = FALSE]
  attr(out, "contrasts") <- attr(x, "contrasts")
  attr(out, "assign") <- NULL
  out
}

# Predictor matrix of new data for a fit made through the formula method.
formula_newdata <- function(object, newdata, call) {
  if (!is.data.frame(newdata)) {
    abort_arg("newdata", "a data frame", newdata, call)
  }
  terms <- stats::delete.response(object$terms)
  frame <- stats::model.frame(terms, newdata, na.action = stats::na.pass,
                              xlev = object$xlevels)
  check_frame_finite(frame, "newdata", call)
  x <- predictor_matrix(terms, frame, object$contrasts)
  attr(x, "contrasts") <- NULL
  x
}
