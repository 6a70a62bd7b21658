# One compiled read of a design (the set-up products: one pass over X)
# through the opened design and through the list alone, which maps a file
# and checks sparse storage on every call. Mean seconds per call and its
# standard error over `reps` alternating calls.
# Run from the package's root: R_LIBS=<lib> Rscript bench/frontdoor/open.R [reps]
suppressPackageStartupMessages(library(dravik))
reps <- as.integer(commandArgs(TRUE)[1])
if (is.na(reps)) reps <- 40L
set.seed(1)
n <- 2000; p <- 5000
X <- matrix(rnorm(n * p), n, p)
path <- tempfile(fileext = ".bk")
writeBin(as.vector(X), path)
fbm <- structure(list2env(list(backingfile = path, nrow = n, ncol = p,
                               type = c(double = 8L))), class = "FBM")
S <- Matrix::rsparsematrix(n, p, 0.05)
y <- rnorm(n)
designs <- list(dense = X, sparse = S, file = fbm)
rows <- lapply(names(designs), function(kind) {
  d <- dravik:::design_source(designs[[kind]], TRUE)
  listed <- d
  listed$handle <- NULL
  w <- numeric(p)
  one <- function(design) {
    system.time(dravik:::design_products(design, y, w))[["elapsed"]]
  }
  t <- replicate(reps, c(opened = one(d), listed = one(listed)))
  data.frame(kind = kind, opened = mean(t["opened", ]),
             opened_se = stats::sd(t["opened", ]) / sqrt(reps),
             listed = mean(t["listed", ]),
             listed_se = stats::sd(t["listed", ]) / sqrt(reps))
})
print(do.call(rbind, rows), digits = 3)
