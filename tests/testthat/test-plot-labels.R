# Labels placed without overlaps.

test_that("labels of neighbouring points never overlap", {
  pdf(NULL)
  on.exit(dev.off())
  plot(c(1, 200), c(0, 1.08), type = "n")
  set.seed(4)
  x <- c(1, 2, 3, sample(4:200, 30))
  y <- c(1, 1, 0.99, runif(30, 0.5, 1))
  labels <- paste0("x", c(1, 101, 11, seq_len(30) + 1000))
  box <- placed_label_boxes(x, y, labels, cex = 0.7, top = 1.5, priority = y)
  shown <- which(!is.na(box$bottom))
  expect_true(all(c(1, 2, 3) %in% shown))
  for (i in shown) for (j in shown) if (i < j) {
    apart <- abs(x[i] - x[j]) >= (box$width[i] + box$width[j]) / 2 - 1e-12 ||
      abs(box$bottom[i] - box$bottom[j]) >= box$height - 1e-12
    expect_true(apart)
  }
  # every label sits above its own point and below the top
  expect_true(all(box$bottom[shown] > y[shown]))
  expect_true(all(box$bottom[shown] + box$height <= 1.5))
  # no room: left out, and counted
  expect_equal(text_no_overlap(c(1, 1, 1), c(1, 1, 1), c("a", "b", "c"),
                               top = 1 + box$gap + box$height * 1.5), 2L)
})
