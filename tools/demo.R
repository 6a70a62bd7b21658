# The README's worked example: which neighbourhood characteristics predict
# house values in the Boston housing data (MASS)? With an argument, also
# writes the plot to that PNG file.
library(dravik)
data(Boston, package = "MASS")
fit <- dravik(medv ~ ., data = Boston)
print(summary(fit, top = 13))
figure <- commandArgs(trailingOnly = TRUE)[1]
if (!is.na(figure)) {
  grDevices::png(figure, width = 1000, height = 450, res = 100)
  plot(fit)
  invisible(grDevices::dev.off())
}
