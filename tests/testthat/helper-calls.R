# The arguments of a direct .Call of an entry point on a small valid
# problem, the routine first, with any argument replaced through `...` (by
# its name in call order).
entry_args <- function(model, ..., n = 8, p = 3, seed = 1) {
  set.seed(seed)
  X <- matrix(rnorm(n * p), n, p)
  base <- list(X = X, y = rnorm(n), mu = rnorm(p), omega = runif(p))
  if (model == "logistic") base$y <- rep(0:1, length.out = n)
  args <- switch(model,
    gamma = c(base, list(c_pi = 1, d_pi = 1, a = 1, b = 1, tau_e = 1,
                         update_order = seq_len(p) - 1, max_iter = 5,
                         tol = 1e-4)),
    alpha = c(base, list(c_pi = 1, d_pi = 1, mu_alpha = 1, tau_alpha = 1,
                         tau_b = 1, tau_e = 1, update_order = seq_len(p) - 1,
                         max_iter = 5, tol = 1e-4)),
    logistic = c(base, list(c_pi = 1, d_pi = 1, update_order = seq_len(p) - 1,
                            mu_alpha = 1, tau_alpha = 1, tau_b = 1,
                            max_iter = 5, tol = 1e-4))
  )
  changes <- list(...)
  args[names(changes)] <- changes
  symbol <- switch(model,
    gamma = dravik:::`_dravik_fit_linear_gamma_hierarchy`,
    alpha = dravik:::`_dravik_fit_linear_alpha_remap`,
    logistic = dravik:::`_dravik_fit_logistic_alpha_remap`
  )
  c(list(symbol), unname(args))
}

call_entry <- function(model, ...) do.call(.Call, entry_args(model, ...))

models <- c("gamma", "alpha", "logistic")

# Memory the system can still back, as the package's guard reads it (Linux
# only; NA elsewhere).
available_bytes <- function() {
  if (!file.exists("/proc/meminfo")) return(NA_real_)
  info <- readLines("/proc/meminfo")
  field <- function(key) {
    line <- grep(paste0("^", key, ":"), info, value = TRUE)
    if (length(line) == 0) 0 else as.numeric(strsplit(line, " +")[[1]][2]) * 1024
  }
  field("MemAvailable") + field("SwapFree")
}
