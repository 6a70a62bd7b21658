# Interrupts fits of every model at random points and checks what the
# session is left with. Run as a child R process (the test suite does, and
# tools/sanitize.sh runs it under valgrind):
#   Rscript interrupted-fits.R <rounds> <n> <p> <max delay in seconds> <seed>
# Each round starts a fit that never converges, has the shell send this
# process SIGINT after a random delay, and prints one line per fit:
#   <model> <delay> <outcome> <mu unchanged> <omega unchanged> <next fit same>
# where the next fit is a small one in the same session, compared with the
# same fit made before any interrupt.
args <- as.numeric(commandArgs(TRUE))
rounds <- args[1]; n <- args[2]; p <- args[3]; max_delay <- args[4]
set.seed(args[5])
suppressPackageStartupMessages(library(dravik))

entry <- list(
  gamma = function(X, y, mu, omega, max_iter, tol) {
    .Call(dravik:::`_dravik_fit_linear_gamma_hierarchy`, X, y, mu, omega,
          1, 1, 1, 1, 1, seq_len(ncol(X)) - 1, max_iter, tol)
  },
  alpha = function(X, y, mu, omega, max_iter, tol) {
    .Call(dravik:::`_dravik_fit_linear_alpha_remap`, X, y, mu, omega,
          1, 1, 1, 1, 1, 1, seq_len(ncol(X)) - 1, max_iter, tol)
  },
  logistic = function(X, y, mu, omega, max_iter, tol) {
    .Call(dravik:::`_dravik_fit_logistic_alpha_remap`, X, as.numeric(y > 0),
          mu, omega, 1, 1, seq_len(ncol(X)) - 1, 1, 1, 1, max_iter, tol)
  },
  # three fits of the front door on two threads: the calling thread polls
  # for the interrupt and stops the workers
  threads = function(X, y, mu, omega, max_iter, tol) {
    a <- list(model = "linear_gamma_hierarchy", mu = mu, omega = omega,
              update_order = seq_len(ncol(X)) - 1, max_iter = max_iter,
              tol = tol, c_pi = 1, d_pi = 1, a_prior_tau_b = 1,
              b_prior_tau_b = 1, tau_e = 1)
    plan <- list(refits = 0, c_pi = 1, d_pi = 1, odds_factor = 1,
                 fixed_prior = 1, noise = 0, observations = 0,
                 slab_scale = 0, held = 0)
    .Call(dravik:::`_dravik_fit_priors`, X, y, list(a, a, a),
          list(plan, plan, plan), 2)
  }
)

small <- list(X = matrix(rnorm(30 * 5), 30, 5), y = rnorm(30),
              mu = rnorm(5), omega = runif(5))
next_fit <- function(fit) fit(small$X, small$y, small$mu, small$omega, 20, 0)
reference <- lapply(entry, next_fit)

X <- matrix(rnorm(n * p), n, p)
y <- drop(X[, 1:3] %*% c(1, -1, 0.5)) + rnorm(n)
for (round in seq_len(rounds)) {
  for (model in names(entry)) {
    mu <- rnorm(p)
    omega <- runif(p)
    mu_before <- unserialize(serialize(mu, NULL))
    omega_before <- unserialize(serialize(omega, NULL))
    delay <- runif(1, 0.05, max_delay)
    system(sprintf("sleep %.3f && kill -INT %d", delay, Sys.getpid()),
           wait = FALSE)
    # A negative tol is never met: only the interrupt ends the fit.
    outcome <- tryCatch({
      entry[[model]](X, y, mu, omega, 1e9, -1)
      "returned"
    }, interrupt = function(i) "interrupted")
    cat(model, sprintf("%.3f", delay), outcome,
        identical(mu, mu_before), identical(omega, omega_before),
        identical(next_fit(entry[[model]]), reference[[model]]), "\n")
  }
}
