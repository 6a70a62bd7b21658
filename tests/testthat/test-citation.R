test_that("citation() reads inst/CITATION without a warning", {
  expect_silent(cit <- citation("dravik"))
  expect_match(format(cit, style = "text"), "dravik: Sparse Bayesian Regression")
})
