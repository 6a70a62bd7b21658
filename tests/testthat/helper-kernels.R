# Running code on one set of column kernels ("portable" or "avx2"), and the
# sets this processor can run.

kernel_paths <- function() attr(dravik:::kernel_path(), "available")

on_kernels <- function(path, code) {
  previous <- dravik:::kernel_path(path)
  on.exit(dravik:::kernel_path(previous), add = TRUE)
  code
}

skip_without_avx2 <- function() {
  skip_if_not("avx2" %in% kernel_paths(), "no AVX2 and FMA on this processor")
}

# Each compiled model on one random problem, as .Call runs it: the linear
# models on a Gaussian response, the logistic one on a 0/1 response with an
# intercept column. A negative tol runs exactly max_iter sweeps.
three_model_args <- function(n, p, seed, max_iter = 20, tol = -1) {
  set.seed(seed)
  X <- matrix(rnorm(n * p), n, p)
  beta <- numeric(p)
  beta[seq_len(min(3, p))] <- c(1.2, -0.8, 0.5)[seq_len(min(3, p))]
  eta <- drop(X %*% beta)
  mu <- rnorm(p)
  omega <- runif(p)
  order <- sample(p) - 1
  X01 <- X
  if (p > 0) X01[, 1] <- 1
  list(
    gamma = list(X, eta + rnorm(n), mu, omega, 1, 2, 1, 1, 1, order,
                 max_iter, tol),
    alpha = list(X, eta + rnorm(n), mu, omega, 1, 2, 1, 1, 1, 1, order,
                 max_iter, tol),
    logistic = list(X01, rbinom(n, 1, plogis(eta)), mu, omega, 0.5, 2,
                    order, 1, 2, 1.5, max_iter, tol)
  )
}

three_model_fits <- function(args) {
  entries <- c(gamma = "_dravik_fit_linear_gamma_hierarchy",
               alpha = "_dravik_fit_linear_alpha_remap",
               logistic = "_dravik_fit_logistic_alpha_remap")
  ns <- asNamespace("dravik")
  lapply(stats::setNames(names(entries), names(entries)), function(m) {
    do.call(.Call, c(list(get(entries[[m]], ns)), args[[m]]))
  })
}

three_model_references <- function(args) {
  list(gamma = do.call(ref_linear_gamma_hierarchy, args$gamma),
       alpha = do.call(ref_linear_alpha_remap, args$alpha),
       logistic = do.call(reference_logistic_alpha_remap,
                          unname(args$logistic)))
}
