# Requests that cannot fit in memory end in an R error before anything is
# allocated or touched, instead of in the kernel's out-of-memory killer.
# Every request here is far beyond what the machine has, and each is
# refused before any memory is used; machines with more than 30 GB free skip
# the cases that would be granted there.

skip_unless_memory_below <- function(bytes) {
  available <- available_bytes()
  skip_if(is.na(available), "the memory guard only acts on Linux")
  skip_if(available >= bytes, "this machine could grant the request")
}

int_max <- .Machine$integer.max

test_that("logistic histories beyond R's matrix limit are refused at set-up", {
  for (max_iter in c(2^31, 2^32 - 1)) {
    err <- expect_error(call_entry("logistic", max_iter = max_iter),
                        class = "std::length_error")
    expect_match(conditionMessage(err),
                 sprintf("`max_iter` asks for result matrices of %.0f rows",
                         max_iter))
  }
  # The rows are max_iter modulo 2^32, so this one wraps to 3 and fits;
  # only a fourth sweep would fail, on its history write.
  fit <- call_entry("logistic", max_iter = 2^32 + 3, tol = 1e9)
  expect_identical(dim(fit$alpha_vec), c(3L, 1L))
  expect_error(call_entry("logistic", max_iter = 2^32 + 3, tol = -1),
               "Mat::operator(): index out of bounds", fixed = TRUE)
})

test_that("requests beyond the memory left end in std::bad_alloc", {
  skip_unless_memory_below(30e9)
  huge <- 2^32 - 1  # entries: 34 GB as doubles, just under the 32-bit limit
  # Compact sequences and a compact matrix: they take no memory themselves.
  big_matrix <- structure(seq_len(2 * int_max), dim = c(int_max, 2L))
  cases <- list(
    list("logistic", max_iter = int_max),
    list("gamma", mu = seq_len(huge)),
    list("alpha", omega = seq_len(huge)),
    list("gamma", y = as.double(seq_len(huge))),
    list("alpha", X = big_matrix)
  )
  for (case in cases) {
    err <- expect_error(do.call(call_entry, case), class = "std::bad_alloc")
    expect_identical(conditionMessage(err), "std::bad_alloc")
  }
})

test_that("inputs of 2^32 or more entries are refused without being read", {
  too_long <- seq_len(2^32)
  wide <- structure(seq_len(3 * int_max), dim = c(int_max, 3L))
  too_large <- "Mat::init(): requested size is too large"
  for (case in list(list("gamma", y = too_long), list("alpha", mu = too_long),
                    list("logistic", update_order = too_long),
                    list("gamma", X = wide))) {
    expect_error(do.call(call_entry, case), too_large, fixed = TRUE,
                 class = "std::logic_error")
  }
})
