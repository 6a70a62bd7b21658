# Predictive probabilities of the logistic models. A probability is the
# logistic function averaged over the posterior of the linear predictor,
# not taken at its mean: with the probit approximation, sigmoid(eta /
# sqrt(1 + pi s^2 / 8)), s^2 the posterior variance of eta. Uncertain
# predictions move towards 1/2, which cross-validated log loss rewards
# (bench/adaptive/RESULTS.md). For new rows s^2 is that of se.fit
# (predict.R); for the rows of the fit it is kept from the fit, the
# intercept's variance plus sum_j (x_j - centre_j)^2 sd_j^2.

integrated_probability <- function(eta, s2) {
  stats::plogis(eta / sqrt(1 + base::pi * s2 / 8))
}

# s^2 of every row the fit was made on, from the standardised design
# `scaled` (intercept column first), the intercept's sd and the predictors'
# sds on the scale of the data.
fitted_link_variance <- function(scaled, intercept_sd, sd) {
  held <- numeric(scaled$offset - 1L)
  design_squares(scaled, c(intercept_sd^2, held, (sd * scaled$scale)^2))
}

# With no covariates, the linear predictor intercept + X beta of every row
# (`u`) and its variance (`t`, as fitted_link_variance()) in one pass: the
# standardised columns times beta * scale give X beta less the centres'
# part, which the intercept column's entry puts back.
fitted_link_pass <- function(scaled, intercept, beta, intercept_sd, sd) {
  design_times_squares(scaled,
                       c(intercept + sum(scaled$center * beta),
                         beta * scaled$scale),
                       c(intercept_sd^2, (sd * scaled$scale)^2))
}
