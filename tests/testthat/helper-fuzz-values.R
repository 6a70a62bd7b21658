# Odd values for the fuzz run (helper-fuzz.R): values of every R type,
# objects whose "dim" attribute lies, and storage whose description lies.

# An object of `x`'s type whose "dim" attribute is `dims`, whatever its
# length. R refuses such an attribute through `dim<-`, but unserialize()
# takes the attribute as written.
lying_dim <- function(x, dims) {
  m <- x
  dim(m) <- c(length(x), 1L)
  s <- serialize(m, NULL, xdr = FALSE)
  # The dim attribute: an INTSXP header (0x0d) of length 2, then two ints.
  pattern <- as.raw(c(0x0d, 0, 0, 0, 2, 0, 0, 0))
  starts <- which(s == pattern[1])
  hit <- Filter(function(i) identical(s[i:(i + 7)], pattern), starts)
  at <- hit[length(hit)] + 8
  s[at:(at + 7)] <- writeBin(as.integer(dims), raw(), size = 4,
                             endian = .Platform$endian)
  unserialize(s)
}

fuzz_s4_classes <- new.env()
methods::setClass("FuzzS4", representation(x = "numeric"),
                  where = fuzz_s4_classes)
methods::setClass("FuzzNumeric", contains = "numeric",
                  where = fuzz_s4_classes)

# Values of every type R has, at lengths 0, 1, 2 and large, holding NA, NaN,
# +-Inf, negative, tiny and huge numbers. Vectors of 2^32 or more entries
# are compact sequences that take no memory.
fuzz_scalars <- function() {
  list(
    NULL, TRUE, FALSE, NA, logical(0), c(TRUE, NA),
    0L, 1L, -1L, 2L, NA_integer_, .Machine$integer.max, -.Machine$integer.max,
    integer(0), 1:2,
    0, 1, -1, 0.5, 2.9, 10.7, NaN, NA_real_, Inf, -Inf, 1e308, -1e308,
    5e-324, -0, 2^31, 2^32 - 1, 2^32, 2^32 + 1, 2^53, 2^63, 2^64, 1e300,
    numeric(0), c(1, 2),
    1 + 0i, 1 + 1i, NA_complex_, complex(0), c(1 + 0i, 2 - 3i),
    as.raw(0), as.raw(255), raw(0), as.raw(c(0, 1, 2)),
    "a", NA_character_, character(0), c("1", "2"),
    list(), list(1), list(1, 2), list(NULL),
    data.frame(a = 1:6), data.frame(),
    function(x) x, sum, `if`,
    new.env(), globalenv(), emptyenv(),
    quote(a), quote(f(x)), expression(1), pairlist(a = 1),
    methods::new(methods::getClass("FuzzS4", where = fuzz_s4_classes), x = 1),
    methods::new(methods::getClass("FuzzNumeric", where = fuzz_s4_classes),
                 c(1, 2, 3)),
    methods::new("externalptr"),
    factor(c("a", "b")), Sys.Date(), structure(1, class = "fuzz"),
    1:1e5, rnorm(1e5), seq_len(5e9), 1:2^32
  )
}

fuzz_vectors <- function(len) {
  list(
    rnorm(len), rep(NA_real_, len), rep(NaN, len), rep(Inf, len),
    rep(-Inf, len), rep(-1e308, len), rep(1e308, len), rep(0, len),
    rep(c(0, 1), length.out = len), seq_len(len), -seq_len(len),
    as.integer(seq_len(len) - 1L), rep(NA_integer_, len),
    rep(c(TRUE, FALSE, NA), length.out = len),
    complex(real = rnorm(len), imaginary = rnorm(len)),
    as.raw(seq_len(len) %% 256), as.character(seq_len(len)),
    as.list(seq_len(len)), rep(2^32 + 0.5, len), rep(-2.5, len),
    rep(0.5, len), structure(rnorm(len), dim = c(len, 1L)),
    array(rnorm(len), len)
  )
}

fuzz_matrices <- function(n, p) {
  # 3 * (2^31 - 1) elements: a compact sequence, so it takes no memory.
  big <- structure(seq_len(3 * .Machine$integer.max),
                   dim = c(.Machine$integer.max, 3L))
  c(list(
    matrix(rnorm(n * p), n, p), matrix(0, 0, 0), matrix(0, 0, p),
    matrix(0, n, 0), matrix(rnorm((n + 1) * p), n + 1, p),
    matrix(rnorm(n * (p + 1)), n, p + 1), matrix(rnorm(n * p), p, n),
    matrix(sample.int(9, n * p, TRUE), n, p),
    matrix(c(TRUE, FALSE, NA), n, p),
    matrix(complex(real = 1, imaginary = 2), n, p),
    matrix(as.raw(1:3), n, p), matrix("a", n, p), matrix(list(1), n, p),
    matrix(c(NA, NaN, Inf, -Inf, 1e308, -1e308), n, p),
    array(0, c(n, p, 1)), array(rnorm(n), n), rnorm(n * p),
    data.frame(matrix(rnorm(n * p), n, p)),
    matrix(rnorm(300 * 300), 300, 300), matrix(rnorm(1e5), 1, 1e5),
    lying_dim(rnorm(4), c(1000L, 1000L)), lying_dim(rnorm(4), c(-1L, 4L)),
    lying_dim(rnorm(4), c(NA_integer_, 1L)), lying_dim(rnorm(4), c(0L, 0L)),
    lying_dim(rnorm(n * p), c(-n, -p)), lying_dim(1:6, c(3L, 4L)),
    lying_dim(rnorm(n * p - 1), c(n, p)), lying_dim(rnorm(200), c(1000L, p)),
    lying_dim(c(TRUE, FALSE), c(2L, 2L)),
    lying_dim(c(1 + 1i, 2 + 0i), c(1L, 3L)),
    big
  ), hostile_storages(n, p))
}

# Storage whose description lies (helper-hostile.R, helper-designs.R):
# sparse slots past the rows or out of order, file-backed fields that do
# not fit the file.
hostile_storages <- function(n, p) {
  values <- matrix(rnorm(n * p), n, p)
  fields <- function(...) {
    fb <- fake_fbm(values)
    changes <- list(...)
    for (name in names(changes)) assign(name, changes[[name]], envir = fb)
    fb
  }
  cells <- n * p
  list(
    edited_sparse(values, i = replace(rep(seq_len(n) - 1L, p), 2, 99L)),
    edited_sparse(values, i = replace(rep(seq_len(n) - 1L, p), 2, -5L)),
    edited_sparse(values, p = seq(1L, cells + 1L, by = n)),
    edited_sparse(values, Dim = c(2L, as.integer(p))),
    edited_sparse(values, x = rnorm(cells - 1)),
    fields(nrow = NA), fields(ncol = 2^31), fields(ncol = 0),
    fields(nrow = n + 0.5), fields(backingfile = tempdir())
  )
}
