# Building blocks for the fuzz run: the targets and their arguments, and a
# call wrapper that classifies outcomes (the odd values in
# helper-fuzz-values.R).

# Language objects among the arguments are passed as values, not evaluated.
call_quoted <- function(f, args) {
  if (identical(f, .Call)) args <- unname(args)
  do.call(f, args, quote = TRUE)
}

fuzz_targets <- function() {
  gamma <- dravik:::`_dravik_fit_linear_gamma_hierarchy`
  alpha <- dravik:::`_dravik_fit_linear_alpha_remap`
  logistic <- dravik:::`_dravik_fit_logistic_alpha_remap`
  shared <- c(X = "matrix", y = "n", mu = "p", omega = "p")
  list(
    list(name = "gamma .Call", call = function(a) call_quoted(.Call, c(list(gamma), a)),
         kinds = c(shared, c_pi = "scalar", d_pi = "scalar", a = "scalar",
                   b = "scalar", tau_e = "scalar", update_order = "order0",
                   max_iter = "count", tol = "scalar")),
    list(name = "alpha .Call", call = function(a) call_quoted(.Call, c(list(alpha), a)),
         kinds = c(shared, c_pi = "scalar", d_pi = "scalar",
                   mu_alpha = "scalar", tau_alpha = "scalar",
                   tau_b = "scalar", tau_e = "scalar",
                   update_order = "order0", max_iter = "count",
                   tol = "scalar")),
    list(name = "logistic .Call", call = function(a) call_quoted(.Call, c(list(logistic), a)),
         kinds = c(shared, c_pi = "scalar", d_pi = "scalar",
                   update_order = "order0", mu_alpha = "scalar",
                   tau_alpha = "scalar", tau_b = "scalar",
                   max_iter = "count", tol = "scalar"),
         logistic = TRUE),
    list(name = "fit_linear_gamma_hierarchy",
         call = function(a) call_quoted(fit_linear_gamma_hierarchy, a),
         kinds = c(shared, c_pi = "scalar", d_pi = "scalar",
                   a_prior_tau_b = "scalar", b_prior_tau_b = "scalar",
                   tau_e = "scalar", update_order = "order1",
                   max_iter = "count", tol = "scalar")),
    list(name = "fit_linear_alpha_remap",
         call = function(a) call_quoted(fit_linear_alpha_remap, a),
         kinds = c(shared, c_pi = "scalar", d_pi = "scalar",
                   mu_alpha = "scalar", tau_alpha = "scalar",
                   tau_b = "scalar", tau_e = "scalar",
                   update_order = "order1", max_iter = "count",
                   tol = "scalar")),
    list(name = "fit_logistic_alpha_remap",
         call = function(a) call_quoted(fit_logistic_alpha_remap, a),
         kinds = c(shared, c_pi = "scalar", d_pi = "scalar",
                   mu_alpha = "scalar", tau_alpha = "scalar",
                   tau_b = "scalar", update_order = "order1",
                   max_iter = "count", tol = "scalar"),
         logistic = TRUE),
    list(name = "dravik gaussian", call = function(a) call_quoted(dravik, a),
         kinds = front_door, front = "gaussian"),
    list(name = "dravik gamma", call = function(a) call_quoted(dravik, a),
         kinds = front_door, front = "gamma"),
    list(name = "dravik binomial", call = function(a) call_quoted(dravik, a),
         kinds = front_door, front = "binomial", logistic = TRUE),
    list(name = "dravik formula", call = function(a) call_quoted(dravik, a),
         kinds = c(formula = "formula", data = "data", family = "choice",
                   standardize = "scalar", max_iter = "count",
                   tol = "scalar"),
         front = "formula")
  )
}

# The front door's arguments, all but x and y optional.
front_door <- c(x = "matrix", y = "n", family = "choice",
                hierarchy = "choice", standardize = "scalar",
                expected_predictors = "scalar", prior_odds = "scalar",
                slab_precision = "scalar", alpha_mean = "scalar",
                alpha_precision = "scalar", gamma_shape = "scalar",
                gamma_rate = "scalar", noise_precision = "scalar",
                init_mean = "p", init_inclusion = "p",
                update_order = "order1", max_iter = "count", tol = "scalar",
                prior_grid = "grid", random_orders = "orders")

# A valid small problem for a target, as a named list in call order. The
# front door's optional arguments start out absent (their defaults).
fuzz_base_args <- function(target, n = 6, p = 3) {
  X <- matrix(rnorm(n * p), n, p)
  y <- if (isTRUE(target$logistic)) rbinom(n, 1, 0.5) else rnorm(n)
  if (!is.null(target$front)) {
    return(switch(target$front,
      gaussian = list(x = X, y = y, max_iter = 50),
      gamma = list(x = X, y = y, hierarchy = "gamma", max_iter = 50),
      binomial = list(x = X, y = y, family = "binomial", max_iter = 50),
      formula = list(formula = y ~ ., data = data.frame(y = y, X),
                     max_iter = 50)
    ))
  }
  values <- list(X = X, y = y, mu = rnorm(p), omega = runif(p),
                 update_order = sample.int(p) - 1, max_iter = 3,
                 tol = 1e-4)
  if (target$kinds[["update_order"]] == "order1") {
    values$update_order <- values$update_order + 1
  }
  args <- lapply(names(target$kinds), function(nm) {
    if (nm %in% names(values)) values[[nm]] else 1
  })
  names(args) <- names(target$kinds)
  args
}

# R code checking a compact matrix of billions of entries reads them all,
# which is slow, not wrong: the R functions get the other matrices.
fuzz_draw <- function(kind, pools, r_level, n = 6, p = 3) {
  # each averaged fit is a whole fit: counts come from a pool of their own,
  # without the scalar pool's .Machine$integer.max
  if (kind == "orders") {
    return(sample(list(NULL, -1, 0, 1, 2, 2.5, NA, NaN, Inf, "a", TRUE,
                       c(1, 2), 2^31, 1e300, 1 + 0i), 1)[[1]])
  }
  if (kind == "grid") {
    return(sample(list(NULL, TRUE, FALSE, NA, c(1, 2), c(0, 1), 1.5, -1,
                       Inf, "a", numeric(0), matrix(1), list(1), c(1, NaN),
                       1:2, 2^40, c(TRUE, FALSE)), 1)[[1]])
  }
  if (runif(1) < 0.4) return(sample(pools$scalars, 1)[[1]])
  switch(kind,
    matrix = sample(if (r_level) pools$small_matrices else pools$matrices,
                    1)[[1]],
    n = , p = , order0 = , order1 = {
      len <- sample(c(0, 1, 2, p - 1, p, p + 1, n, 1e4), 1)
      v <- sample(fuzz_vectors(len), 1)[[1]]
      if (kind %in% c("order0", "order1") && runif(1) < 0.5) {
        v <- sample(c(-1, 0, 1, p - 1, p, p + 1, 2^32, NaN), p, TRUE)
      }
      v
    },
    choice = sample(c("gaussian", "binomial", "poisson", "alpha_remap",
                      "gamma", "natural", "random", "marginal"), 1),
    formula = sample(fuzz_formulas(), 1)[[1]],
    data = sample(fuzz_data_frames(n, p), 1)[[1]],
    sample(pools$scalars, 1)[[1]]
  )
}

fuzz_formulas <- function() {
  list(y ~ ., y ~ X1 + X2, ~X1, y ~ log(X1), y ~ missing_column,
       y ~ X1:X2 + I(X3^2), y ~ 0 + ., y ~ . - X1 - X2 - X3, X1 ~ y,
       "y ~ .", quote(y), y ~ factor(X1 > 0))
}

fuzz_data_frames <- function(n, p) {
  X <- matrix(rnorm(n * p), n, p)
  good <- data.frame(y = rnorm(n), X)
  with_na <- good
  with_na$X1[2] <- NA
  with_inf <- good
  with_inf$X2[1] <- Inf
  list(good, with_na, with_inf, good[0, ], good[, "y", drop = FALSE],
       data.frame(y = rnorm(n), X1 = letters[seq_len(n)]),
       data.frame(y = rnorm(n), X1 = factor(rep(c("a", "b"), length.out = n))),
       data.frame(y = rbinom(n, 1, 0.5) == 1, X),
       data.frame(y = factor(rep(c("u", "v"), length.out = n)), X),
       data.frame(y = rep(1, n), X1 = rep(0, n)),
       data.frame(y = I(as.list(seq_len(n))), X), list(y = 1:3, X1 = 1:2),
       data.frame(y = rnorm(n), X1 = as.complex(seq_len(n))))
}

# Sweeps run until convergence or until the history length (max_iter
# modulo 2^32) is used up. Keep that small so that the run stays short,
# except where the logistic model must refuse it before any work.
fuzz_safe_count <- function(x, logistic) {
  if (!is.atomic(x) || length(x) != 1L || is.character(x)) return(x)
  v <- suppressWarnings(as.double(if (is.raw(x)) as.integer(x) else Re(x)))
  if (is.na(v) || v < 0 || v >= 2^64) return(x)
  rows <- floor(v) %% 2^32
  if (rows <= 50 || (logistic && rows > .Machine$integer.max)) x else 3
}

# Runs one call and names its outcome. Warnings are caught at the point
# they are raised in one call of two and muffled in the other, so that both
# the jump out of the compiled code and the resumed conversion are covered.
fuzz_outcome <- function(call, catch_warnings) {
  setTimeLimit(elapsed = 2, transient = TRUE)
  on.exit(setTimeLimit(elapsed = Inf))
  value <- NULL
  outcome <- tryCatch(
    {
      value <- if (catch_warnings) {
        call()
      } else {
        withCallingHandlers(call(),
                            warning = function(w) invokeRestart("muffleWarning"))
      }
      if (is.list(value) && !is.null(names(value))) "list" else "other value"
    },
    error = function(e) "error",
    warning = function(w) "warning",
    interrupt = function(i) "interrupt"
  )
  list(outcome = outcome, value = value)
}

# One method of a fitted front-door object, with odd arguments where it
# takes any. Output goes nowhere: printing and plotting must not fail.
fuzz_method <- function(fit, pools) {
  newdata <- sample(c(list(NULL), pools$small_matrices, fuzz_data_frames(6, 3),
                      sample(pools$scalars, 5)), 1)[[1]]
  method <- sample(c("print", "summary", "coef", "fitted", "predict",
                     "plot"), 1)
  function() {
    switch(method,
      print = utils::capture.output(print(fit)),
      summary = utils::capture.output(print(summary(fit,
                                                    top = sample(c(0, 2, 1e6, -1, NA), 1)))),
      coef = coef(fit),
      fitted = fitted(fit),
      predict = predict(fit, newdata = newdata,
                        type = sample(c("link", "response", "bogus"), 1)),
      plot = {
        grDevices::pdf(NULL)
        on.exit(grDevices::dev.off())
        plot(fit)
      }
    )
    list(method = method)  # a named list: the call came back
  }
}

# A deep copy of every small atomic argument, to compare after the call.
snapshot <- function(args) {
  lapply(args, function(a) {
    if (is.atomic(a) && length(a) <= 1e5) unserialize(serialize(a, NULL))
  })
}

with_rng_trouble <- function(kind, code) {
  if (kind == "none") return(code)
  old <- if (exists(".Random.seed", globalenv())) {
    get(".Random.seed", globalenv())
  }
  on.exit({
    if (bindingIsLocked(".Random.seed", globalenv())) {
      unlockBinding(".Random.seed", globalenv())
    }
    if (is.null(old)) rm(".Random.seed", envir = globalenv())
    else assign(".Random.seed", old, envir = globalenv())
  })
  switch(kind,
    short = assign(".Random.seed", c(10403L, 1L), envir = globalenv()),
    junk = assign(".Random.seed", "junk", envir = globalenv()),
    locked = {
      assign(".Random.seed", old, envir = globalenv())
      lockBinding(".Random.seed", globalenv())
    }
  )
  code
}

# Type, length, dims and first values, safe for objects whose dims lie.
describe_arg <- function(a) {
  head <- if (is.atomic(a) && length(a) <= 1e5) {
    paste(format(unclass(a)[seq_len(min(3, length(a)))]), collapse = " ")
  } else ""
  sprintf("%s len %.0f dim %s %s", typeof(a), as.double(length(a)),
          paste(attr(a, "dim"), collapse = "x"), head)
}

fuzz_pools <- function() {
  matrices <- fuzz_matrices(6, 3)
  list(scalars = fuzz_scalars(), matrices = matrices,
       small_matrices = Filter(function(m) length(m) < 2^31, matrices))
}

fuzz_orders <- function(p) {
  list(c(p, 0, 1), c(0, 0, 0), c(-1, 0, 1), c(NaN, 0, 1), c(2^32, 0, 1),
       c(Inf, 0, 1), c(2.9, 0.5, 1), 0, c(0, 1, 2, 99), c(1e300, 0, 1),
       c(NA, 1L, 2L), as.raw(c(2, 1, 0)), c(TRUE, FALSE, TRUE))
}

# Values to try at one position: the odd scalars of every type, plus the
# shapes that suit the argument.
fuzz_values_for <- function(kind, pools, n = 6, p = 3) {
  c(pools$scalars, switch(kind,
    matrix = pools$matrices,
    n = , p = c(fuzz_vectors(if (kind == "n") n else p), fuzz_vectors(0),
                fuzz_vectors(p + 1)),
    order0 = , order1 = c(fuzz_orders(p), fuzz_vectors(p)),
    list()
  ))
}

# The calls of a run: first every value at every position of every entry
# point with the other arguments valid, then `n_random` calls to any target
# that change one to three arguments at once (the argument checks of the R
# functions stop most single changes, so they get their share there).
fuzz_plan <- function(n_random) {
  targets <- fuzz_targets()
  pools <- fuzz_pools()
  plan <- list()
  for (t in which(grepl(".Call", vapply(targets, `[[`, "", "name"),
                        fixed = TRUE))) {
    target <- targets[[t]]
    for (k in seq_along(target$kinds)) {
      for (value in fuzz_values_for(target$kinds[[k]], pools)) {
        args <- fuzz_base_args(target)
        args[k] <- list(value)
        plan[[length(plan) + 1]] <- list(target = t, args = args)
      }
    }
  }
  for (i in seq_len(n_random)) {
    t <- (i - 1) %% length(targets) + 1
    args <- fuzz_base_args(targets[[t]])
    kinds <- targets[[t]]$kinds
    n_mutations <- sample(c(1, 1, 2, 2, 3), 1)
    for (name in sample(names(kinds), n_mutations)) {
      args[name] <- list(fuzz_draw(kinds[[name]], pools,
                                   r_level = !grepl(".Call", targets[[t]]$name,
                                                    fixed = TRUE)))
    }
    plan[[length(plan) + 1]] <- list(target = t, args = args)
  }
  plan
}

# Runs a seeded plan. Each call also draws whether warnings are errors
# (options(warn = 2)) and whether .Random.seed is corrupt or locked. With
# `log_file`, every call is described there before it runs, so that a
# crash can be traced to its arguments.
fuzz_run <- function(n_random, seed, log_file = NULL) {
  set.seed(seed)
  targets <- fuzz_targets()
  pools <- fuzz_pools()
  plan <- fuzz_plan(n_random)
  outcomes <- character(length(plan))
  methods <- character(0)
  touched <- 0
  old_warn <- getOption("warn")
  on.exit(options(warn = old_warn))
  for (i in seq_along(plan)) {
    target <- targets[[plan[[i]]$target]]
    args <- plan[[i]]$args
    args["max_iter"] <- list(fuzz_safe_count(args$max_iter,
                                             isTRUE(target$logistic)))
    before <- snapshot(args)
    rng <- sample(c("none", "short", "junk", "locked"), 1,
                  prob = c(0.94, 0.02, 0.02, 0.02))
    warn <- if (runif(1) < 0.3) 2 else 0
    catch_warnings <- runif(1) < 0.5
    if (!is.null(log_file)) {
      cat(i, target$name, "rng", rng, "warn", warn, "\n",
          paste(names(args), vapply(args, describe_arg, ""), sep = ": ",
                collapse = "\n"),
          "\n", file = log_file, append = FALSE)
    }
    options(warn = warn)
    result <- with_rng_trouble(rng, fuzz_outcome(function() target$call(args),
                                                 catch_warnings))
    outcomes[i] <- result$outcome
    if (inherits(result$value, "dravik")) {
      for (m in 1:3) {
        method <- fuzz_method(result$value, pools)
        methods <- c(methods, fuzz_outcome(method, catch_warnings)$outcome)
      }
    }
    options(warn = old_warn)
    if (!identical(before, snapshot(args))) touched <- touched + 1
  }
  list(outcomes = c(outcomes, methods), methods = length(methods),
       touched = touched)
}
