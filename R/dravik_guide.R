# The guide on ?dravik (its models, priors, credible sets, exact posterior
# and averaged fits), kept apart from dravik.R, which holds its arguments
# and value.

#' @section Models:
#' * `family = "gaussian", hierarchy = "alpha_remap"` (default): linear
#'   model with known noise precision; after every sweep one multiplier of
#'   the whole fitted predictor is estimated under a Normal prior
#'   (`alpha_mean`, `alpha_precision`) and folded back into the
#'   coefficients and the slab precision.
#' * `family = "gaussian", hierarchy = "gamma"`: linear model in which the
#'   common slab precision has a Gamma prior (`gamma_shape`, `gamma_rate`)
#'   and is re-estimated after every sweep.
#' * `family = "binomial"`: logistic model with a quadratic variational
#'   bound on the likelihood and the same multiplier as the first model.
#' * `hierarchy = "adaptive"` (either family): an adaptive prior, the one
#'   to use for prediction (see "Prediction and the adaptive prior"). A
#'   standardised coefficient is zero with probability `pi_0`, or else
#'   Normal with variance `s_k^2` (times the noise variance, linear) with
#'   probability `pi_k`, over a fixed grid of 20 slab variances; the
#'   weights `pi` and, linear, the noise precision are estimated in the
#'   same sweeps (an EM step on the weights and the noise variance at its
#'   best value after every sweep, as in Kim, Wang, Carbonetto and
#'   Stephens's "mr.ash", JMLR 2024; the logistic one through the same
#'   quadratic bound, its parameters updated with the weights), so that
#'   the prior fits few large effects, many small ones, or both. The PIP
#'   of a predictor is the posterior probability that its coefficient is
#'   not in the zero component. The weights are estimated from the very
#'   coefficients they govern, so their step adds nine pseudo-coefficients
#'   to the zero component (a Dirichlet(10, 1, ..., 1) prior on the
#'   weights, as ashr's default): with a handful of predictors, most of
#'   them real effects, the zero component's weight would otherwise fall
#'   to 0 and every PIP rise to 1; against hundreds of predictors the
#'   pseudo-counts weigh nothing.
#'
#' @section Intercept and scale:
#' An intercept is always fitted and never selected. Linear models: `x` and
#' `y` are centred, and the intercept is recovered from the means; `y` is
#' also scaled to unit variance for the fit, so that no prior depends on
#' its units. Logistic model: a column of ones enters as the first
#' predictor with its inclusion probability held at 1; it starts at the
#' log-odds of the observed proportion and has the same slab prior as the
#' other coefficients. The predictors are always centred and, with
#' `standardize = TRUE`, scaled to unit variance (divisor n). Priors and
#' starting means therefore act on the standardised scale, while every
#' reported coefficient, standard deviation and prediction is on the scale
#' of `x` and `y`. A constant column (one value in every row) is left out
#' of the fit (its coefficient is 0), and a message names it; a column
#' varies however large its mean beside its spread, except in a sparse
#' matrix, whose columns must lie within 1e4 standard deviations of 0 to
#' be centred accurately apart from their non-zeros.
#'
#' @section Priors and defaults:
#' The constant defaults are those of the signature above. The defaults
#' shown as `NULL` are data-driven: they are computed from the data by the
#' rules below. Each default has one reason here; the measurements behind
#' them (selection accuracy, calibration and speed against glmnet, susieR
#' and varbvs) and the commands that repeat them are in
#' `bench/accuracy/DEFAULTS.md` in the package's sources.
#' * Inclusion: each predictor is included a priori with probability
#'   `expected_predictors / p`, i.e. prior odds `expected_predictors /
#'   (p - expected_predictors)`; or give `prior_odds` directly. Default
#'   (data-driven): `expected_predictors = min(2, p / 3)`, a sparse prior
#'   that keeps the inclusion probabilities calibrated where effects are
#'   few; the refits' odds updates free inclusion where they are many.
#'   With few predictors that update rests on a handful of inclusion
#'   probabilities, so the prior itself gives no predictor more than one
#'   chance in three, and the model without predictors keeps a prior
#'   probability of about a tenth or more. The linear models' coordinate
#'   update adds 1/2 to the prior log-odds beyond the slab's log Bayes
#'   factor; the odds passed to it are lowered by as much, so that the
#'   prior a fit reports (`settings$prior_inclusion`) is the one its
#'   inclusion probabilities were computed under: on pure noise they
#'   average about that prior (`bench/null/RESULTS.md`).
#' * Slab, linear models: the slab precision is relative to the noise
#'   precision (the slab standard deviation of a standardised coefficient
#'   is the noise standard deviation divided by `sqrt(slab_precision)`),
#'   and both models re-estimate it from the data. Its default is
#'   data-driven: the mean square of the `expected_predictors` largest
#'   marginal effects, less their sampling variance, is taken as the slab
#'   variance (the guess). The alpha-remap model starts from 5 times the
#'   precision that implies, because its stopping rule ends a fit quickly
#'   from above the answer but waits hundreds of sweeps from below. The
#'   gamma hierarchy's default prior has mean twice the guess and shape
#'   `p / 2`, because from a weak prior its slab precision drifts for
#'   hundreds of sweeps; a `gamma_shape` given alone keeps that mean.
#' * Slab, logistic model: `slab_precision = 1` on the log-odds scale per
#'   standard deviation of a predictor (`NULL` in the signature, whose
#'   default belongs to the linear models); nearby values rank alike.
#' * Multiplier: `alpha_mean = 1`, `alpha_precision = 1`, a weak prior on
#'   the scale of the standardised response, so that the data estimate it.
#' * Noise (linear models): `noise_precision` defaults (data-driven) to
#'   `1 / var(y)`, the noise of a model without predictors, which
#'   understates the precision when there is signal. With `refits = 3` the
#'   model is therefore fitted again, each time from the last posterior,
#'   with the noise precision re-estimated from its expected residual sum
#'   of squares and the prior odds from the Beta posterior of the last fit,
#'   `(c + sum(pip)) / (d + p - sum(pip))`. The prior weighs as ten
#'   draws, or p where p is fewer (`c = w expected_predictors / p`,
#'   `d = w - c`, `w = min(p, 10)`; with `prior_odds`, `c = prior_odds`,
#'   `d = 1`): the expected number of predictors is a guess of the
#'   sparsity, not p observations of it, and with a handful of predictors
#'   the count rests on a few probabilities. Each refit is one step of the
#'   odds toward the fit's own count; from the sparse start, on designs of
#'   10 to 50 effects, one step left the prior inclusion at a third to a
#'   half of the true share and the inclusion probabilities between 0.1
#'   and 0.7 underconfident; three steps brought it to a half to once it.
#'   A given `noise_precision` or prior is where the refits start; use
#'   `refits = 0` to hold them fixed.
#' * Start: slab means `init_mean = 0`, inclusion probabilities
#'   `init_inclusion = 0.5`: with zero slab means the first sweep does not
#'   read the inclusion probabilities, so 0.5 only marks them undecided.
#' * Visiting order: `update_order = "marginal"`, strongest marginal
#'   association first, because on correlated designs the predictor met
#'   first takes the inclusion of its near-copies.
#' * `standardize = TRUE`, as glmnet: priors of the same strength for
#'   predictors in any units.
#' * Stopping: `tol = 1e-4`, small enough that a converged fit's inclusion
#'   probabilities have stopped moving at the precision they are read;
#'   `max_iter = 1000`, a cap that fits from the default priors stay far
#'   below. `coef_tol` (per model): `1e-4` for the alpha-remap linear
#'   model, whose multiplier approaches 1 slowly from its starting slab
#'   precision, so that its own rule waits a hundred sweeps and more for the
#'   inclusion probabilities to settle; stopped on settled coefficients,
#'   with the multiplier extrapolated every 5 sweeps, it ends in a fraction
#'   of the sweeps, nearer the fixed point its own rule approaches. `FALSE`
#'   (each model's own rule) for the Gamma hierarchy, which settles in
#'   about ten sweeps either way, and for the logistic model.
#'
#' @section Shared inclusion and credible sets:
#' A factorised posterior settles in one mode: of several near-copies of a
#' predictor (variants in strong linkage disequilibrium, a measurement and
#' its transform) it includes the one it meets first, with an inclusion
#' probability near 1, and leaves the others near 0, so that its PIPs are
#' too sure. By default (`credible_sets = TRUE`) the fit is therefore
#' followed by a second step on its result. Every predictor with PIP above
#' 0.5 becomes one effect, and each effect is refitted as a single-effect
#' regression on the residual without it: exactly one predictor carries
#' it, one of those whose absolute correlation with the first is at least
#' `min_purity` (its neighbours), each equally likely a priori, with a
#' Normal prior on its size whose variance is the fit's slab variance (the
#' mean second moment of its included coefficients). The effect exists
#' with the probability the fit gave its neighbours together (at most 1);
#' the neighbours leave the fit. The posterior over which predictor
#' carries the effect shares it among the copies by how well each explains
#' the residual. The effects are refitted in turn until
#' they settle (the noise precision re-estimated after each round); two
#' effects that settle on one signal are merged when the evidence bound
#' prefers it. The other predictors keep their posterior from the fit. A
#' predictor's PIP is then `1 - (1 - pip_j) prod_k (1 - w_k alpha_kj)`,
#' with `pip_j` its own where it is no effect's neighbour (0 otherwise),
#' `w_k` the probability that effect k exists and `alpha_kj` the
#' probability that predictor j carries it; coefficients, sds and predictions
#' come from the same posterior. The logistic model does the same on its
#' likelihood expanded about the current linear predictor `eta`, as a
#' Newton step takes it: working response `eta + (y - p) / (p (1 - p))`
#' with weights `p (1 - p)`, `p = plogis(eta)`, expanded afresh after every
#' round with the intercept. (Its sweeps use a quadratic bound on the
#' likelihood, whose curvature is larger: on that bound each effect was
#' too sure of the predictor it started on. For the same reason the
#' logistic fit's inclusion probabilities and sds are taken, once the
#' sweeps end, at the likelihood's own curvature: one Laplace step for each
#' predictor given the others; `fit$raw` keeps the sweeps' own.) Finding
#' the neighbours costs one pass over `x` per effect and each round two
#' more; nothing grows like p^2.
#'
#' Each effect gives a credible set, the smallest set of predictors that
#' holds it, if it exists, with probability at least `coverage`; `fit$sets` lists those
#' whose purity (the smallest absolute correlation between two of their
#' predictors, read from at most 100 of them, those most likely to carry
#' the effect) is at least `min_purity`, strongest evidence first, and
#' whose effect exists with probability at least `coverage` on its own
#' evidence: `q BF / (q BF + 1 - q)`, with `BF` its Bayes factor against no
#' effect (`log_bf`) and `q = 1 - (1 - pi)^m` the prior probability that
#' one of its m neighbours is included. An effect the data do not favour
#' over none gives no set (on pure noise, no set in at least 95% of fits).
#' Use `credible_sets = FALSE` for the factorised posterior alone (with
#' `exact = FALSE` where p is small, see below). With
#' `random_orders` or `prior_grid` the step starts from the fit of largest
#' bound, not from the average: averaging spreads a copy's inclusion below
#' 0.5, where it would no longer count as an effect. The options then
#' choose the mode and the prior size the step starts from.
#'
#' @section Exact posterior of small designs:
#' Where at most 16 predictors vary (`exact = NULL`, the default), the fit
#' reports the exact posterior of its model instead of the factorised one:
#' all 2^p models are visited (in compiled code, each model one predictor
#' away from the last, at O(p^2) per model: 0.03 s at p = 16, 0.4 s at
#' p = 20, doubling with every predictor), at the
#' hyperparameters the fit ended with: its noise precision, slab
#' precision and prior inclusion probability. For the linear models that
#' is the posterior of `y ~ N(Z b, 1 / tau_e)` on the standardised scale,
#' each `b_j` included with the prior inclusion probability and, if
#' included, Normal with variance `1 / (tau_e tau_b)`: inclusion
#' probabilities, posterior means and standard deviations (and so
#' predictions) are exact for that model, where the factorised posterior
#' is too sure of one of several correlated predictors. The logistic
#' likelihood has no closed form; there its quadratic bound stands in for
#' it (a Gaussian likelihood of a working response), the intercept and
#' covariates under a flat prior: the bound at the fit's final `xi`, then
#' three times at `xi^2` re-read as the expected square of the linear
#' predictor under the enumerated posterior (its means and variances). The
#' logistic PIPs are those of that Gaussian stand-in, not of the logistic
#' likelihood itself (0.02 from it on average on small collinear designs,
#' against 0.09 for the factorised fit). With `random_orders`
#' or `prior_grid` the hyperparameters are those of the heaviest fit, with
#' the weighted mean prior inclusion probability.
#'
#' The credible sets then come from the exact posterior over models, not
#' from the single-effect step above: from the predictor of largest PIP not
#' yet in a set, a set takes its neighbours (absolute correlation at least
#' `min_purity`) in decreasing PIP until the posterior probability that at
#' least one of them is in the model reaches `coverage`; that probability is
#' its `coverage` and `log_bf` is the log Bayes factor of "at least one of
#' them" against "none". Sets are disjoint; a predictor whose neighbourhood
#' cannot reach `coverage` gives none. `exact = FALSE` keeps the factorised
#' fit (and the step above); `exact = TRUE` enumerates up to 25 predictors
#' (2^25 models, a minute and 270 MB for the sets).
#'
#' @section Averaging over fits:
#' Two options fit the model several times and average the fits, each
#' weighed in proportion to the exponential of the evidence lower bound it
#' reaches. The bound is that of the plain spike-and-slab regression at the
#' fit's posterior, with the slab variance (and, linear models, the noise
#' precision) at their best values for it, so fits of either linear
#' hierarchy are judged by the same rule; for the logistic model it is the
#' quadratic bound on the likelihood at its best parameters, the intercept
#' entering the likelihood only. Inclusion probabilities, posterior means
#' and the intercept are averaged; standard deviations are those of the
#' mixture.
#' * `random_orders = K` adds K fits visiting the predictors in random
#'   orders (R's random number generator: `set.seed()` makes them
#'   repeatable). A factorised posterior settles in one mode: of several
#'   near-copies of a causal predictor (variants in strong linkage
#'   disequilibrium) it includes the one it meets first, with a PIP near 1,
#'   and the others near 0. Fits in other orders find the other copies, and
#'   the weights share the inclusion among them by how well each explains
#'   the data. The extra fits start afresh with the noise precision and
#'   prior odds the first fit (with its refits) ended with, and are fitted
#'   once each. Worth it for genotype data, where near-copies are the rule.
#' * `prior_grid` fits each value of a grid of expected numbers of included
#'   predictors with its prior odds held fixed (the refits re-estimate only
#'   the noise precision): a Bayesian average over the prior odds with a
#'   flat prior on the grid. `prior_grid = TRUE` uses ten values from 1 to
#'   `p / 10`, even on the log scale (prior inclusion probabilities 1 / p
#'   to 0.1), or to `min(5, p / 2)` when that is larger. It helps where the
#'   effects are many.
#'
#' With both, every order is fitted for every grid value. Neither is the
#' default (`random_orders = 0`, `prior_grid = NULL`): each costs one fit
#' per component, their gains are confined to some designs, and a single
#' fit in the marginal order is deterministic.
#'
#' What they still add to the credible sets (see "Shared inclusion and
#' credible sets", which then starts from the fit of largest bound):
#' `random_orders` finds a better mode where variants come in many
#' near-copies, ranking the causal ones higher and catching more of them in
#' sets, at the price of larger sets, less calibrated inclusion
#' probabilities and one fit per order; `prior_grid` chooses the prior size
#' by the bound, which calibrates better where effects are many and
#' independent. `bench/accuracy/notes.md` gives the figures.
#'
#' @rdname dravik
#' @name dravik
NULL
