# Checks the arguments that every model's low-level function shares and
# returns them in the form the compiled code takes (doubles, 0-based update
# order): the data, the starting point, the controls of the sweeps, then
# (a 0/1 response checked first where the model is `binary`) the Beta
# shapes of the prior on inclusion. Each function's own prior scalars are
# checked after these, in the order its entry point takes them.
raw_inputs <- function(X, y, mu, omega, update_order, max_iter, tol,
                       c_pi, d_pi, binary = FALSE, call = sys.call(-1)) {
  X <- check_design_matrix(X, "X", call = call)
  n <- nrow(X)
  p <- ncol(X)
  a <- list(
    X = X,
    y = check_numeric_vector(y, "y", n, call = call),
    mu = check_numeric_vector(mu, "mu", p, call = call),
    omega = check_probabilities(omega, "omega", p, call = call),
    update_order = check_update_order(update_order, p, call = call),
    max_iter = check_count(max_iter, "max_iter", call = call),
    tol = check_tolerance(tol, "tol", call = call)
  )
  if (binary && any(a$y != 0 & a$y != 1)) {
    abort_arg("y", "a vector of 0s and 1s", y, call)
  }
  a$c_pi <- check_number(c_pi, "c_pi", 0, TRUE, call = call)
  a$d_pi <- check_number(d_pi, "d_pi", 0, TRUE, call = call)
  a
}
