# Labels of points that must not overprint one another: on a wide fit the
# names of neighbouring predictors (x1 and x101) would sit on top of each
# other at the same height.

# Places each label above its point, raised by whole label heights until
# its box clears every box placed before it, stronger points first, and
# draws it with a leader line when raised. Labels that find no room below
# `top` (user coordinates) are left out; returns how many, invisibly.
text_no_overlap <- function(x, y, labels, cex = 0.7, top = NULL,
                            priority = y) {
  usr <- graphics::par("usr")
  if (is.null(top)) top <- usr[4]
  box <- placed_label_boxes(x, y, labels, cex, top, priority)
  shown <- !is.na(box$bottom)
  if (any(shown)) {
    raised <- shown & box$bottom > y + box$gap * 1.01
    if (any(raised)) {
      graphics::segments(x[raised], y[raised], x[raised], box$bottom[raised],
                         col = "grey60", lwd = 0.5, xpd = NA)
    }
    graphics::text(x[shown], box$bottom[shown], labels[shown], adj = c(0.5, 0),
                   cex = cex, xpd = NA)
  }
  invisible(sum(!shown))
}

# Bottom edge of each label's box (NA: no room), from the sizes the current
# device gives the strings.
placed_label_boxes <- function(x, y, labels, cex, top, priority) {
  width <- graphics::strwidth(labels, cex = cex) * 1.1
  height <- graphics::strheight("Mg", cex = cex) * 1.3
  gap <- height * 0.25
  bottom <- rep(NA_real_, length(x))
  for (i in order(priority, decreasing = TRUE)) {
    placed <- which(!is.na(bottom))
    level <- y[i] + gap
    repeat {
      if (level + height > top) break
      # boxes that merely touch do not clash: with rounding, a box raised
      # to touch another would otherwise clash with it for ever
      slack <- 1 - 1e-7
      clash <- abs(x[placed] - x[i]) < (width[placed] + width[i]) / 2 * slack &
        abs(bottom[placed] - level) < height * slack
      if (!any(clash)) {
        bottom[i] <- level
        break
      }
      level <- max(level + height * 1e-3, max(bottom[placed][clash]) + height)
    }
  }
  list(bottom = bottom, width = width, height = height, gap = gap)
}
