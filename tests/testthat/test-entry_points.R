# The .Call interface: registration, argument conversion (kinds, messages,
# order), result shapes, error conditions and user interrupts.

routines <- c(`_dravik_fit_linear_alpha_remap` = 13L,
              `_dravik_fit_linear_gamma_hierarchy` = 12L,
              `_dravik_fit_logistic_alpha_remap` = 12L)

# Runs Rscript with this session's library paths (R CMD check narrows the
# defaults), returning its output lines; a failing child is expected in some
# tests, so system2's warning about the exit status is silenced.
run_child_rscript <- function(args) {
  suppressWarnings(system2(
    file.path(R.home("bin"), "Rscript"), args, stdout = TRUE, stderr = TRUE,
    env = paste0("R_LIBS=", paste(.libPaths(), collapse = .Platform$path.sep)),
    timeout = 120
  ))
}

test_that("the three .Call routines and the front door's are registered, lookup off", {
  reg <- getDLLRegisteredRoutines("dravik")
  # Besides the models, the front door's entry points (one fit, the
  # whole fits of priors), the internal switch of the column kernels, the
  # operations of a design's columns and the enumeration of small designs;
  # the opening of a design for a fit; the logistic sampler's Polya-Gamma
  # draws, which the tests check against their moments.
  expect_identical(vapply(reg$.Call, `[[`, 1L, "numParameters"),
                   c(routines, `_dravik_fit_model` = 3L,
                     `_dravik_fit_priors` = 5L,
                     `_dravik_kernel_path` = 1L,
                     `_dravik_design_operation` = 3L,
                     `_dravik_design_open` = 1L,
                     `_dravik_exact_posterior` = 6L,
                     `_dravik_polya_gamma` = 2L))
  expect_length(reg$.C, 0)
  expect_length(reg$.Fortran, 0)
  expect_length(reg$.External, 0)
  expect_false(getLoadedDLLs()[["dravik"]][["dynamicLookup"]])
  for (sym in c("R_init_dravik", "sigmoid", "entropy"))
    expect_false(is.loaded(sym, PACKAGE = "dravik"))
})

test_that("R refuses a wrong argument count before the routine runs", {
  for (name in names(routines)) {
    n <- routines[[name]]
    for (k in c(n - 1L, n + 1L)) {
      err <- expect_error(do.call(.Call, c(list(name), vector("list", k),
                                           list(PACKAGE = "dravik"))))
      expect_false(inherits(err, "C++Error"))
      expect_identical(
        conditionMessage(err),
        sprintf("Incorrect number of arguments (%d), expecting %d for '%s'",
                k, n, name)
      )
    }
  }
})

test_that("logical, integer, complex and raw values convert to double", {
  X <- matrix(c(1, 0, 2, 1, 3, 0), 3)
  args <- gamma_args(X = X, y = c(1, 0, 1), mu = c(0, 1), omega = c(0.5, 0.5),
                     update_order = c(1, 0), max_iter = 3)
  fit <- run_gamma(args)
  converted <- modifyList(args, list(
    X = matrix(as.integer(X), 3),
    y = c(TRUE, FALSE, TRUE),
    mu = as.raw(c(0, 1)),
    c_pi = TRUE, d_pi = 1L, a_prior_tau_b = as.raw(1), tau_e = 1 + 0i,
    update_order = c(1L, 0L),
    max_iter = 3L
  ))
  expect_identical(run_gamma(converted), fit)
  # complex keeps its real part, with R's warning
  converted$omega <- complex(real = c(0.5, 0.5), imaginary = 1)
  expect_warning(res <- run_gamma(converted), "imaginary parts discarded")
  expect_identical(res, fit)
  # attributes of vectors are ignored
  named <- modifyList(args, list(y = matrix(args$y), mu = c(a = 0, b = 1)))
  expect_identical(run_gamma(named), fit)
  # an integer NA scalar arrives as a NaN (R's NA_real_)
  nan_fit <- run_gamma(modifyList(args, list(c_pi = NA_integer_)))
  expect_true(all(is.na(nan_fit$omega)))
})

test_that("conversion failures carry Rcpp's messages", {
  args <- gamma_args()
  bad <- list(
    list(pos = 1, value = c(1, 1), msg = "Not a matrix."),
    list(pos = 1, value = array(1, 2), msg = "Not a matrix."),
    list(pos = 1, value = data.frame(a = c(1, 1)),
         msg = "Not compatible with requested type: [type=list; target=double]."),
    list(pos = 1, value = matrix("a", 2, 1),
         msg = "Not compatible with requested type: [type=character; target=double]."),
    list(pos = 1, value = NULL,
         msg = "Not compatible with requested type: [type=NULL; target=double]."),
    list(pos = 2, value = NULL,
         msg = "Not compatible with requested type: [type=NULL; target=double]."),
    list(pos = 2, value = c("1", "1"),
         msg = "Not compatible with requested type: [type=character; target=double]."),
    list(pos = 3, value = NULL,
         msg = "Not compatible with requested type: [type=NULL; target=double]."),
    list(pos = 4, value = list(0.5),
         msg = "Not compatible with requested type: [type=list; target=double]."),
    list(pos = 10, value = "0",
         msg = "Not compatible with requested type: [type=character; target=double]."),
    list(pos = 5, value = c(1, 2), msg = "Expecting a single value: [extent=2]."),
    list(pos = 5, value = NULL, msg = "Expecting a single value: [extent=0]."),
    list(pos = 9, value = numeric(0), msg = "Expecting a single value: [extent=0]."),
    list(pos = 12, value = "a",
         msg = "Not compatible with requested type: [type=character; target=double]."),
    list(pos = 11, value = 1:3, msg = "Expecting a single value: [extent=3]."),
    list(pos = 11, value = list(1),
         msg = "Not compatible with requested type: [type=list; target=double].")
  )
  for (b in bad) {
    a <- args
    a[b$pos] <- list(b$value)
    cls <- if (b$msg == "Not a matrix.") "Rcpp::not_a_matrix" else "Rcpp::not_compatible"
    expect_error_text(run_gamma(a), cls, b$msg)
  }
})

# One bad value per position, each with its own message: "Not a matrix."
# for X, a distinct refused type for each vector, and for a scalar or count
# a vector whose length is its position.
bad_value_for <- function(pos, kind) {
  switch(kind,
    matrix = list(value = c(1, 2), msg = "Not a matrix."),
    vector = {
      types <- list(y = "a", mu = list(1), omega = NULL, update_order = new.env())
      type_names <- c(y = "character", mu = "list", omega = "NULL",
                      update_order = "environment")
      list(value = types[[names(pos)]],
           msg = sprintf("Not compatible with requested type: [type=%s; target=double].",
                         type_names[[names(pos)]]))
    },
    scalar = list(value = seq_len(pos),
                  msg = sprintf("Expecting a single value: [extent=%d].", pos))
  )
}

conversion_cases <- list(
  alpha = list(
    run = run_alpha, args = alpha_args(),
    vectors = c(y = 2, mu = 3, omega = 4, update_order = 11),
    order = c(1, 2, 8, 10, 11, 12, 13, 9, 7, 6, 5, 4, 3)
  ),
  gamma = list(
    run = run_gamma, args = gamma_args(),
    vectors = c(y = 2, mu = 3, omega = 4, update_order = 10),
    order = c(1, 2, 9, 10, 11, 12, 8, 7, 6, 5, 4, 3)
  ),
  logistic = list(
    run = function(args) {
      do.call(.Call, c(list(`_dravik_fit_logistic_alpha_remap`), unname(args)))
    },
    args = list(cbind(1, c(0.5, -1)), c(1, 0), c(0, 0), c(1, 0.5), 1, 1,
                c(0, 1), 1, 1, 1, 1, -1),
    vectors = c(y = 2, mu = 3, omega = 4, update_order = 7),
    order = c(1, 2, 7, 9, 11, 12, 10, 8, 6, 5, 4, 3)
  )
)

test_that("arguments convert in the fixed order: the first bad one reports", {
  for (model in names(conversion_cases)) {
    case <- conversion_cases[[model]]
    bad <- lapply(seq_along(case$args), function(pos) {
      vec <- which(case$vectors == pos)
      if (pos == 1) return(bad_value_for(pos, "matrix"))
      if (length(vec)) return(bad_value_for(case$vectors[vec], "vector"))
      bad_value_for(pos, "scalar")
    })
    ord <- case$order
    expect_setequal(ord, seq_along(case$args))
    for (i in seq_along(ord)) {
      for (j in seq_len(i - 1)) {
        # positions ord[j] (converted earlier) and ord[i] both bad
        args <- case$args
        args[c(ord[j], ord[i])] <- list(bad[[ord[j]]]$value, bad[[ord[i]]]$value)
        err <- expect_error(case$run(args))
        expect_identical(conditionMessage(err), bad[[ord[j]]]$msg,
                         label = sprintf("%s: positions %d and %d", model,
                                         ord[j], ord[i]))
      }
    }
  }
  # The example of the alpha-remap routine: position 13 before position 3.
  expect_error_text(run_alpha(alpha_args(mu = "a", tol = c(1, 2))),
                    "Rcpp::not_compatible", "Expecting a single value: [extent=2].")
})

test_that("max_iter truncates toward zero; out-of-range counts are refused", {
  fit <- run_gamma(gamma_args(max_iter = 10.7))
  expect_identical(fit$iterations, 10)
  expect_length(fit$tau_b_vec, 10)
  expect_identical(run_gamma(gamma_args(max_iter = TRUE))$iterations, 1)

  # The largest double below 2^64 is a valid count (p = 0 converges at once).
  p0 <- gamma_args(X = matrix(0, 2, 0), mu = numeric(0), omega = numeric(0),
                   update_order = integer(0), tol = 0)
  expect_identical(run_gamma(modifyList(p0, list(max_iter = 2^64 - 2048)))$iterations,
                   0)

  # With an update_order entry that would fail in the first sweep: the count
  # is refused before any work.
  fits <- list(gamma = function(...) run_gamma(gamma_args(...)),
               alpha = function(...) run_alpha(alpha_args(...)))
  bad <- list(-1, -0.5, NaN, NA_real_, NA_integer_, Inf, -Inf, 2^64, 1e300)
  shown <- c("-1", "-0.5", "NaN", "NA", "NA", "Inf", "-Inf",
             "1.84467440737096e+19", "1e+300")
  for (i in seq_along(bad)) {
    for (fit_with in fits) {
      expect_error_text(
        fit_with(max_iter = bad[[i]], update_order = 5), "std::out_of_range",
        sprintf("`max_iter` must be a count in [0, 2^64), not %s.", shown[i])
      )
    }
  }
})

test_that("results: p x 1 matrices, plain histories, a list with only names", {
  pr <- random_problem(11, 10, 3)
  fits <- list(
    gamma = run_gamma(c(pr[c("X", "y", "mu", "omega")],
                        list(1, 1, 1, 1, 1, pr$update_order, 4, -1))),
    alpha = run_alpha(c(pr[c("X", "y", "mu", "omega")],
                        list(1, 1, 1, 1, 1, 1, pr$update_order, 4, -1)))
  )
  names_of <- list(
    gamma = c("mu", "omega", "sigma", "tau_b", "tau_b_vec",
              "a_posterior_tau_b", "b_posterior_tau_b", "c_pi_p", "d_pi_p",
              "converged", "iterations", "convergence_criterion"),
    alpha = c("mu", "omega", "alpha_vec", "mu_alpha_vec", "W_squared_vec",
              "tau_alpha", "tau_b", "c_pi_p", "d_pi_p", "converged",
              "iterations", "convergence_criterion")
  )
  for (model in names(fits)) {
    fit <- fits[[model]]
    expect_identical(attributes(fit), list(names = names_of[[model]]))
    expect_identical(typeof(fit), "list")
    for (nm in names(fit)) {
      el <- fit[[nm]]
      if (nm %in% c("mu", "omega", "sigma")) {
        expect_identical(attributes(el), list(dim = c(3L, 1L)))
      } else {
        expect_null(attributes(el))
      }
      expected_type <- if (nm == "converged") "logical" else "double"
      expect_identical(typeof(el), expected_type)
      expected_length <- if (grepl("_vec$", nm)) 4L else if (nm %in% c("mu", "omega", "sigma")) 3L else 1L
      expect_length(el, expected_length)
    }
  }
})

test_that("errors are conditions with Rcpp's classes and the caller's call", {
  err <- tryCatch(gamma_entry(matrix(1, 2, 1), "y", 0, 0.5, 1, 1, 1, 1, 1, 0, 1, 0),
                  error = identity)
  expect_identical(class(err), c("Rcpp::not_compatible", "C++Error", "error",
                                 "condition"))
  expect_identical(names(unclass(err)), c("message", "call", "cppstack"))
  expect_identical(err$message,
                   "Not compatible with requested type: [type=character; target=double].")
  expect_identical(err$call,
                   quote(gamma_entry(matrix(1, 2, 1), "y", 0, 0.5, 1, 1, 1, 1, 1, 0, 1, 0)))
  expect_null(err$cppstack)

  # A model error: the class is the dynamic type of the exception.
  user_fit <- function(order) alpha_entry(matrix(1, 2, 1), c(1, 1), 0, 0.5, 1,
                                          1, 1, 1, 1, 1, order, 1, 0)
  err <- tryCatch(user_fit(3), error = identity)
  expect_identical(class(err), c("std::out_of_range", "C++Error", "error",
                                 "condition"))
  expect_identical(err$message, "Mat::col(): index out of bounds")
  expect_identical(err$call, quote(alpha_entry(matrix(1, 2, 1), c(1, 1), 0,
                                               0.5, 1, 1, 1, 1, 1, 1, order, 1, 0)))
  err <- tryCatch(run_gamma(gamma_args(y = 1:3)), error = identity)
  expect_identical(class(err)[1:2], c("std::logic_error", "C++Error"))
})

test_that("at R's top level the error's call is sys.calls()", {
  out <- run_child_rscript(c("-e", shQuote(paste(
    "library(dravik);",
    ".Call(dravik:::`_dravik_fit_linear_gamma_hierarchy`,",
    "'x', 1, 0, 0.5, 1, 1, 1, 1, 1, 0, 1, 0)"
  ))))
  expect_identical(out[1:2], c(
    "Error in sys.calls() : ",
    "  Not compatible with requested type: [type=character; target=double]."
  ))
})

test_that("global stop, sys.calls or evalq do not intercept the error", {
  with_global_traps <- function(code) {
    trap <- function(...) base::stop("intercepted", call. = FALSE)
    globals <- c("stop", "sys.calls", "evalq", "sys.call")
    for (nm in globals) assign(nm, trap, envir = globalenv())
    on.exit(rm(list = globals, envir = globalenv()))
    code
  }
  err <- with_global_traps(tryCatch(
    gamma_entry(matrix(1, 2, 1), c(1, 1), 0, 0.5, 1, 1, 1, 1, 1, 7, 1, 0),
    error = identity
  ))
  expect_s3_class(err, "std::out_of_range")
  expect_identical(err$message, "Mat::col(): index out of bounds")
  expect_identical(err$call[[1]], quote(gamma_entry))
})

test_that("the caller's objects are unchanged after a fit or an error", {
  for (model in c("gamma", "alpha")) {
    run <- if (model == "gamma") run_gamma else run_alpha
    make <- if (model == "gamma") gamma_args else alpha_args
    X <- matrix(c(1, 2, 3, 4, 5, 7), 3)
    y <- c(1, 0, 2)
    mu <- c(0.3, -0.2)
    omega <- c(0.5, 0.9)
    saved <- lapply(list(X = X, y = y, mu = mu, omega = omega), function(v) v + 0)
    args <- make(X = X, y = y, mu = mu, omega = omega, update_order = c(1, 0),
                 max_iter = 5)
    fit <- run(args)
    expect_false(identical(drop(fit$mu), saved$mu))
    expect_identical(list(X = X, y = y, mu = mu, omega = omega), saved)
    # fails at the second visit, after the first has updated mu and omega
    args$update_order <- c(0, 9)
    expect_error(run(args), class = "std::out_of_range")
    expect_identical(list(X = X, y = y, mu = mu, omega = omega), saved)
  }
})

test_that("an interrupt during a fit reaches tryCatch(interrupt = )", {
  skip_on_os("windows")  # the child signals itself with kill -INT
  out_rds <- tempfile(fileext = ".rds")
  script <- tempfile(fileext = ".R")
  writeLines(c(
    "library(dravik)",
    "set.seed(1)",
    "X <- matrix(rnorm(200 * 100), 200); y <- rnorm(200)",
    "mu <- rnorm(100); omega <- runif(100)",
    "mu0 <- mu + 0; omega0 <- omega + 0",
    "long <- list(",
    "  gamma = function() .Call(dravik:::`_dravik_fit_linear_gamma_hierarchy`,",
    "    X, y, mu, omega, 1, 1, 1, 1, 1, 0:99, 1e9, -1),",
    "  alpha = function() .Call(dravik:::`_dravik_fit_linear_alpha_remap`,",
    "    X, y, mu, omega, 1, 1, 1, 1, 1, 1, 0:99, 1e9, -1))",
    "for (model in names(long)) {",
    "  system(sprintf('(sleep 0.5; kill -INT %d)', Sys.getpid()), wait = FALSE)",
    "  caught <- tryCatch({ long[[model]](); 'returned' },",
    "    interrupt = function(cnd) 'interrupt',",
    "    error = function(cnd) conditionMessage(cnd))",
    "  cat(model, caught, identical(mu, mu0), identical(omega, omega0), '\\n')",
    "}",
    "small <- .Call(dravik:::`_dravik_fit_linear_alpha_remap`, X[1:20, 1:4],",
    "  y[1:20], mu[1:4], omega[1:4], 1, 1, 1, 1, 1, 1, c(3, 1, 0, 2), 30, -1)",
    sprintf("saveRDS(list(data = list(X = X, y = y, mu = mu, omega = omega), fit = small), '%s')",
            out_rds)
  ), script)
  out <- run_child_rscript(script)
  expect_true(any(out == "gamma interrupt TRUE TRUE "), label = paste(out, collapse = "\n"))
  expect_true(any(out == "alpha interrupt TRUE TRUE "), label = paste(out, collapse = "\n"))

  # The process goes on working normally after the interrupts.
  res <- readRDS(out_rds)
  d <- res$data
  ref <- ref_linear_alpha_remap(d$X[1:20, 1:4], d$y[1:20], d$mu[1:4],
                                d$omega[1:4], 1, 1, 1, 1, 1, 1, c(3, 1, 0, 2),
                                30, -1)
  expect_matches_reference(res$fit, ref)
})
