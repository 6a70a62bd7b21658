#' Plot a dravik fit
#'
#' Two panels in base graphics. The first shows the posterior inclusion
#' probability of every predictor, in column order, with the names of those
#' above `label_above`, the predictors of each credible set ringed in a
#' colour of its own, and the prior inclusion probability as a dotted
#' line. The second shows how the fit converged, sweep by sweep, with what
#' the model records: the largest change in the entropy of an inclusion
#' probability (logistic model, against `tol`), the scale multiplier alpha
#' (linear alpha-remap model, which settles near 1), or the estimated slab
#' precision (Gamma hierarchy). The sweep that met the stopping rule is not
#' in the linear models' records.
#'
#' @param x A fit returned by [dravik()].
#' @param which Which panels: 1 (inclusion probabilities), 2 (convergence)
#'   or both (default).
#' @param label_above Predictors with an inclusion probability above this
#'   are labelled with their names (default 0.5).
#' @param ... Further graphical parameters for [graphics::plot()].
#' @return `x`, invisibly.
#' @export
#' @examples
#' fit <- dravik(mpg ~ ., data = mtcars)
#' plot(fit)
#' plot(fit, which = 1, label_above = 0.2)
plot.dravik <- function(x, which = c(1, 2), label_above = 0.5, ...) {
  call <- sys.call()
  ok <- is.numeric(which) && length(which) > 0L && all(which %in% c(1, 2))
  if (!ok) abort_arg("which", "1, 2 or c(1, 2)", which, call)
  label_above <- check_number(label_above, "label_above", call = call)
  if (length(which) == 2L) {
    old <- graphics::par(mfrow = c(1, 2))
    on.exit(graphics::par(old))
  }
  if (1 %in% which) plot_inclusion(x, label_above, ...)
  if (2 %in% which) plot_history(x, ...)
  invisible(x)
}

plot_inclusion <- function(x, label_above, ...) {
  pip <- x$pip
  at <- seq_along(pip)
  graphics::plot(at, pip, type = "h", ylim = c(0, 1.08), col = "grey40",
                 xlab = "predictor (column)",
                 ylab = "posterior inclusion probability",
                 main = "Inclusion probabilities", yaxt = "n", ...)
  graphics::axis(2, at = seq(0, 1, 0.25))
  graphics::points(at, pip, pch = 19, cex = 0.6,
                   col = ifelse(pip > label_above, "firebrick", "grey40"))
  graphics::abline(h = x$settings$prior_inclusion, lty = 3)
  mark_sets(x$sets, pip)
  high <- which(pip > label_above)
  if (length(high)) {
    top <- graphics::par("usr")[4] + graphics::strheight("M", cex = 0.7) * 3
    left_out <- text_no_overlap(at[high], pip[high], names(pip)[high],
                                top = top)
    if (left_out > 0) {
      graphics::mtext(sprintf("%d more above %s not labelled", left_out,
                              format(label_above)),
                      side = 3, line = 0.1, adj = 1, cex = 0.7)
    }
  }
}

plot_history <- function(x, ...) {
  panel <- fit_model(x)$panel
  line <- panel$line(x)
  title <- if (x$converged) {
    sprintf("Converged after %d sweeps", as.integer(x$sweeps))
  } else {
    sprintf("Not converged after %d sweeps", as.integer(x$sweeps))
  }
  if (!is.null(x$sampling)) {
    title <- sprintf("Factorised fit: %s; %d Gibbs sweeps followed",
                     tolower(title), as.integer(x$sampling$sweeps))
  }
  values <- x$history[[panel$trace]]
  if (length(values) == 0L) {
    graphics::plot.new()
    graphics::title(main = title)
    graphics::text(0.5, 0.5, "no per-sweep record\n(converged in one sweep)")
    return(invisible())
  }
  log_y <- if (panel$log && all(values > 0)) "y" else ""
  graphics::plot(seq_along(values), values, type = "o", pch = 19,
                 cex = 0.5, log = log_y, ylim = range(values, line),
                 xlab = "sweep", ylab = panel$label, main = title, ...)
  if (!is.null(line)) graphics::abline(h = line, lty = 3)
}

# Each credible set's predictors ringed in a colour of its own.
mark_sets <- function(sets, pip) {
  if (length(sets) == 0L) return(invisible())
  colours <- c("#1b9e77", "#d95f02", "#7570b3", "#e7298a", "#66a61e",
               "#e6ab02", "#a6761d", "#666666")
  for (k in seq_along(sets)) {
    index <- sets[[k]]$index
    graphics::points(index, pip[index], pch = 1, cex = 1.4, lwd = 1.5,
                     col = colours[(k - 1L) %% length(colours) + 1L])
  }
}
