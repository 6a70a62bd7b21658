# From the call of a front door (dravik(), its formula method, dravik_rss())
# to checked inputs: the arguments as given or defaulted, then the fit.

# The arguments of dravik.default() as matched to a call, defaults filled
# in: the formula method shares them without repeating the signature.
xy_arguments <- function(...) {
  capture <- dravik.default
  body(capture) <- quote(environment())
  capture(...)
}

# Checks everything in the frame `env` of dravik.default(), then fits.
# Errors carry the caller's `call` and name the response `y_arg`.
fit_xy <- function(env, call, y_arg) {
  check_dots_empty(env, call)
  a <- call_arguments(env, dravik.default)
  args <- a$args
  given <- a$given
  model <- dravik_model(env$family, env$hierarchy, call)
  standardize <- check_flag(env$standardize, "standardize", call = call)
  x <- design_storage(env$x, "x", call)
  response <- model$check_response(env$y, x$n, y_arg, call,
                                   env[["weights"]])
  weights <- response$weights
  check_weighted_response(response$y, weights, model, y_arg, call)
  s <- reporting(dravik_settings(args, given, model, x, response$y, call),
                 env, call)
  s$threads <- check_count(env$threads, "threads", min = 1, call = call)
  covariates <- check_covariates(env[["covariates"]], x$n, call)
  coding <- attr(covariates, "coding")
  attr(covariates, "coding") <- NULL
  check_start(s, weights, covariates, call)
  fit <- dravik_fit(x, response, model, s, standardize, call, weights,
                    covariates)
  # how a data frame of covariates is coded, for their values of new rows
  if (!is.null(coding)) fit$covariates$frame_coding <- coding
  fit
}

# The prior and setting arguments in the frame `env` of a front door
# (`door`, the function whose signature holds their defaults): `given`, the
# names of those the call gave (neither missing nor NULL), and `args`, the
# value of each, the signature's default where the call left it NULL.
call_arguments <- function(env, door) {
  names <- c(common_arguments, model_arguments())
  given <- names[vapply(names, function(name) {
    !eval(call("missing", as.name(name)), env) && !is.null(env[[name]])
  }, NA)]
  args <- lapply(stats::setNames(nm = names), function(name) {
    value <- env[[name]]
    if (is.null(value)) eval(formals(door)[[name]]) else value
  })
  list(given = given, args = args)
}

# The settings `s` with how the fit reports itself (`verbose`, `progress`).
reporting <- function(s, env, call) {
  s$verbose <- check_flag(env$verbose, "verbose", call = call)
  s$progress <- check_flag(env$progress, "progress", call = call)
  s
}

# Dispatch names the method in the call; users called dravik().
user_call <- function(call) {
  call[[1L]] <- quote(dravik)
  call
}

# A misspelt argument would otherwise vanish into `...`.
check_dots_empty <- function(env, call) {
  dots <- eval(quote(list(...)), env)
  if (length(dots) > 0L) {
    name <- names(dots)[1]
    what <- if (is.null(name) || name == "") {
      "an unnamed argument"
    } else {
      sprintf("`%s`", name)
    }
    dravik_abort(sprintf("Unknown argument: %s.", what), call = call,
                 class = "dravik_error_argument")
  }
}
