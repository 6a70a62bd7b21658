# Input as a hostile caller would give it: storage whose description lies,
# files that change or are no files, magnitudes at the edge of a double.
# Each must end in a clear error naming the argument, or in a correct fit;
# never in a crash, a hang or a fit that looks fine and is wrong. The cases
# that could take R down run in a child process.

hostile_data <- function() {
  set.seed(20)
  n <- 60
  x <- matrix(rnorm(n * 5), n, 5)
  x[abs(x) < 0.6] <- 0
  list(x = x, y = drop(x %*% c(1, -1, 0, 0, 0.5)) + rnorm(n),
       yb = rbinom(n, 1, 0.5))
}

test_that("malformed sparse slots are refused naming `x` and the slot", {
  h <- hostile_data()
  s <- Matrix::Matrix(h$x, sparse = TRUE)
  nnz <- length(s@i)
  cases <- list(
    list(i = replace(s@i, 3, 60L), "slot i\\) must lie in 0..59.*i\\[3\\] is 60"),
    list(i = replace(s@i, 3, -1L), "i\\[3\\] is -1"),
    list(i = replace(s@i, 3, 2000000000L), "i\\[3\\] is 2000000000"),
    list(i = replace(s@i, 3, -100000000L), "i\\[3\\] is -100000000"),
    list(i = replace(s@i, 3, NA), "i\\[3\\] is NA"),
    list(Dim = c(20L, 5L), "must lie in 0..19"),
    list(Dim = c(60L, 6L), "column pointers \\(slot p\\) must be 7 whole numbers"),
    list(p = s@p + 1L, "must start at 0, not 1"),
    list(p = replace(s@p, 3, s@p[2] - 1L), "must not decrease, but p\\[3\\]"),
    list(p = replace(s@p, 6, nnz - 1L), "last column pointer \\(slot p\\) must be"),
    list(x = s@x[-1], "one value \\(slot x\\) per row index"),
    list(i = as.double(s@i), "row indices \\(slot i\\) must be whole numbers"),
    list(i = replace(s@i, 2, s@i[1]), "must increase within each column"),
    # a column's first two rows swapped: named at the first of them
    list(i = replace(s@i, 1:2, s@i[2:1]),
         "i\\[1\\] = [0-9]+ is followed by i\\[2\\] = [0-9]+ in column 1")
  )
  for (case in cases) {
    bad <- do.call(edited_sparse, c(list(h$x), case[1]))
    for (family in c("gaussian", "binomial")) {
      y <- if (family == "binomial") h$yb else h$y
      expect_error(dravik(bad, y, family = family),
                   paste0("^`x` is a malformed dgCMatrix: .*", case[[2]]),
                   class = "dravik_error_argument", info = names(case)[1])
    }
  }
})

test_that("file-backed matrices are checked before anything is allocated", {
  h <- hostile_data()
  with_fields <- function(...) {
    fb <- fake_fbm(h$x)
    fields <- list(...)
    for (name in names(fields)) assign(name, fields[[name]], envir = fb)
    fb
  }
  longer <- fake_fbm(cbind(h$x, 1))
  longer$ncol <- 5
  cases <- list(
    list(with_fields(nrow = NA), "its nrow must be a whole number from 2 to 2\\^31 - 1, not NA"),
    list(with_fields(nrow = NULL), "its nrow .* not NULL"),
    list(with_fields(nrow = 59.5), "its nrow .* not 59.5"),
    list(with_fields(nrow = 0), "its nrow .* not 0"),
    list(with_fields(nrow = -60), "its nrow .* not -60"),
    list(with_fields(ncol = 0), "its ncol .* not 0"),
    list(with_fields(ncol = 2^31), "its ncol .* not 2147483648"),
    list(with_fields(ncol = 1e7), "holds 2,400 bytes, but 60 rows x 1e\\+07 columns"),
    list(with_fields(backingfile = tempdir()), "is a directory"),
    list(longer, "holds 2,880 bytes, but .* need exactly 2,400 \\(the file has room for 6 columns")
  )
  for (case in cases) {
    expect_error(dravik(case[[1]], h$y), paste0("^`x` .*", case[[2]]),
                 class = "dravik_error_argument")
  }
  # 2^31 - 1 columns: refused by the file's size, before the names of
  # its columns (a vector per column) are made
  expect_error(dravik(with_fields(ncol = 2^31 - 1), h$y),
               "holds 2,400 bytes, but 60 rows x 2147483647 columns",
               class = "dravik_error_argument")
})

test_that("a code table given as a factor is read by its values", {
  set.seed(21)
  codes <- matrix(sample(0:2, 60 * 4, TRUE), 60, 4)
  y <- codes[, 1] + rnorm(60)
  table <- c(0, 0.5, 2, rep(NA, 253))
  numeric_table <- fake_fbm(codes, code256 = table)
  factor_table <- fake_fbm(codes, code256 = factor(table))
  expect_equal(dravik(factor_table, y)$coefficients,
               dravik(numeric_table, y)$coefficients)
  factor_table$code256 <- factor(c("a", rep("b", 255)))
  expect_error(dravik(factor_table, y), "code table \\(code256\\) must hold numbers",
               class = "dravik_error_argument")
})

test_that("extreme magnitudes get errors naming the argument", {
  h <- hostile_data()
  huge <- h$x
  huge[1, 2] <- 1.7e308
  one_class <- ifelse(h$yb == 1, 0, 1)
  cases <- list(
    list(function() dravik(huge, h$y), "^`x` must hold values whose squares are finite, but column 2"),
    list(function() dravik(Matrix::Matrix(huge, sparse = TRUE), h$y), "^`x` .* column 2"),
    list(function() dravik(h$x, h$y, weights = rep(1e307, 60)), "^`weights` must have a finite sum, but they sum to Inf"),
    list(function() dravik(h$x, h$y * 1e200), "^`y` must vary by between 1e-100 and 1e100"),
    list(function() dravik(h$x, h$y * 1e-170), "^`y` must vary by between"),
    list(function() dravik(h$x, h$yb, family = "binomial", weights = one_class),
         "^`weights` must leave both outcomes"),
    list(function() dravik(h$x, replace(h$y, 1:2, 5), weights = rep(1:0, c(2, 58))),
         "^`weights` must leave `y` varying .* every such row has y = 5"),
    list(function() fit_linear_alpha_remap(h$x, h$y, update_order = c(1, NA, 3, 4, 5)),
         "^`update_order` must hold column indices in 1..5, but update_order\\[2\\] is NA"),
    list(function() fit_logistic_alpha_remap(h$x, h$yb, update_order = c(NaN, 2, 3, 4, 5)),
         "update_order\\[1\\] is NaN")
  )
  for (case in cases) {
    expect_error(case[[1]](), case[[2]], class = "dravik_error_argument")
  }
})

test_that("weights of any scale give the fit of weights of mean 1", {
  h <- hostile_data()
  w <- rep(1:2, 30)
  for (family in c("gaussian", "binomial")) {
    y <- if (family == "binomial") h$yb else h$y
    ref <- dravik(h$x, y, family = family, weights = w, credible_sets = FALSE)
    big <- dravik(h$x, y, family = family, weights = w * 1e300,
                  credible_sets = FALSE)
    expect_equal(big$coefficients, ref$coefficients, tolerance = 1e-10)
  }
})

test_that("collinear covariates are refused by the logistic model too", {
  h <- hostile_data()
  cov <- cbind(a = h$x[, 1], b = 2 * h$x[, 1])
  for (family in c("gaussian", "binomial")) {
    y <- if (family == "binomial") h$yb else h$y
    expect_error(dravik(h$x[, -1], y, family = family, covariates = cov),
                 "columns of `covariates` are collinear",
                 class = "dravik_error_argument")
  }
})

test_that("a column of large mean and small spread is a predictor on every storage", {
  set.seed(22)
  n <- 80
  x <- matrix(rnorm(n * 4), n, 4)
  for (shape in list(c(1e8, 0.5), c(1e6, 1e-3))) {
    signal <- rnorm(n)
    shifted <- x
    shifted[, 2] <- shape[1] + shape[2] * signal
    y <- signal + rnorm(n, sd = 0.3)
    # the same column about 0: only its centre differs
    centred <- x
    centred[, 2] <- shifted[, 2] - shape[1]
    ref <- dravik(centred, y, credible_sets = FALSE)
    expect_gt(ref$pip[2], 0.99)
    for (storage in list(shifted, fake_fbm(shifted))) {
      fit <- dravik(storage, y, credible_sets = FALSE)
      expect_equal(unname(fit$pip), unname(ref$pip), tolerance = 1e-6)
      expect_equal(unname(fit$coefficients[-1]), unname(ref$coefficients[-1]),
                   tolerance = 1e-6)
    }
    # a sparse source cannot centre it accurately (it is no sparse column):
    # refused by name rather than fitted wrong
    expect_error(dravik(Matrix::Matrix(shifted, sparse = TRUE), y),
                 "^`x` is a sparse matrix whose column 2 has mean 1e\\+0[68]",
                 class = "dravik_error_argument")
  }
})

test_that("columns left out as constant are named in a message", {
  h <- hostile_data()
  x <- cbind(h$x, flat = 3, zero = 0)
  expect_message(fit <- dravik(x, h$y), "2 constant columns of `x` left out .*: flat, zero",
                 class = "dravik_message_constant")
  expect_equal(unname(fit$pip[c("flat", "zero")]), c(0, 0))
})

test_that("a FIFO as backing file is refused at once, never waited on", {
  skip_if_not(can_run_children())
  skip_if(!nzchar(Sys.which("mkfifo")))
  child <- run_child(c(
    "fifo <- tempfile(); system2('mkfifo', fifo)",
    "fb <- new.env(); fb$backingfile <- fifo; fb$nrow <- 10; fb$ncol <- 2",
    "fb$type <- c(double = 8L); class(fb) <- 'FBM'",
    "r <- tryCatch(dravik(fb, rnorm(10)), error = conditionMessage)",
    "cat('front door:', r, '\\n')",
    # the compiled code alone, as if the file became a FIFO after the check
    "d <- list(kind = 'file', path = fifo, n = 10, p = 2)",
    "r <- tryCatch(.Call(dravik:::`_dravik_design_operation`, d, 'moments', NULL),",
    "              error = conditionMessage)",
    "cat('compiled:', r, '\\n')"
  ), timeout = 60)
  expect_equal(child$status, 0L)
  expect_match(child$out, "front door: .*backing file .* is empty \\(or is no regular file\\)",
               all = FALSE)
  expect_match(child$out, "compiled: .* is not a regular file", all = FALSE)
})

test_that("a backing file truncated during a fit ends in an R error", {
  skip_if_not(can_run_children())
  skip_on_os("windows")
  # doubles; codes through a table that is a straight line (the column
  # kernels) and through one that is not (lookups)
  for (table in list(NULL, c(0, 1, 2), c(0, 1.5, 2))) {
    codes <- !is.null(table)
    child <- run_child(c(
      "set.seed(1); n <- 2000; p <- 400",
      sprintf("codes <- %s; table <- %s", codes, deparse(table)),
      "x <- matrix(sample(0:2, n * p, TRUE), n, p)",
      "path <- tempfile()",
      "if (codes) writeBin(as.raw(x), path) else writeBin(as.double(x), path)",
      "fb <- new.env(); fb$backingfile <- path; fb$nrow <- n; fb$ncol <- p",
      "fb$type <- if (codes) c('unsigned char' = 1L) else c(double = 8L)",
      "if (codes) fb$code256 <- c(table, rep(NA, 253))",
      "class(fb) <- c(if (codes) 'FBM.code256', 'FBM')",
      "d <- dravik:::design_source(fb, TRUE)",
      "s <- list(model = 'linear_gamma_hierarchy', mu = numeric(p),",
      "          omega = rep(0.5, p), update_order = as.double(seq_len(p) - 1),",
      "          max_iter = 1e9, tol = -1, c_pi = 1, d_pi = 1,",
      "          a_prior_tau_b = 1, b_prior_tau_b = 1, tau_e = 1)",
      # truncated from another process while the fit that never converges runs
      "system(sprintf('sleep 1 && : > %s', path), wait = FALSE)",
      "r <- tryCatch(.Call(dravik:::`_dravik_fit_model`, dravik:::compiled_design(d),",
      "                    rnorm(n), s), error = conditionMessage)",
      "cat('outcome:', r, '\\n')",
      # the session goes on: the next fit on a sound matrix is fine
      "fit <- dravik(matrix(rnorm(200), 50), rnorm(50), credible_sets = FALSE)",
      "cat('next fit:', length(fit$pip), '\\n')"
    ), timeout = 120)
    expect_equal(child$status, 0L, info = paste(child$out, collapse = "\n"))
    expect_match(child$out, "outcome: .*lost cells while a fit read it", all = FALSE,
                 info = deparse(table))
    expect_match(child$out, "next fit: 4", all = FALSE)
  }
})
