# Checks the arguments that every model shares and returns them in the form
# the compiled code takes (doubles, 0-based update order).
raw_inputs <- function(X, y, mu, omega, update_order, max_iter, tol,
                       call = sys.call(-1)) {
  X <- check_design_matrix(X, "X", call = call)
  n <- nrow(X)
  p <- ncol(X)
  list(
    X = X,
    y = check_numeric_vector(y, "y", n, call = call),
    mu = check_numeric_vector(mu, "mu", p, call = call),
    omega = check_probabilities(omega, "omega", p, call = call),
    update_order = check_update_order(update_order, p, call = call),
    max_iter = check_count(max_iter, "max_iter", call = call),
    tol = check_tolerance(tol, "tol", call = call)
  )
}
