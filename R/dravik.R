#' Sparse Bayesian regression with a spike-and-slab prior
#'
#' Fits a linear (`family = "gaussian"`) or logistic (`family = "binomial"`)
#' regression in which every predictor is either in the model, with a
#' Normal "slab" prior on its coefficient, or out of it, with coefficient
#' zero. The posterior is approximated by coordinate-ascent variational
#' inference. The fit reports, for every predictor, its posterior inclusion
#' probability (PIP) and the posterior mean and standard deviation of its
#' coefficient.
#'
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
#'   the prior fits few large effects, many small ones, or both. The PIP of a predictor is the posterior probability that its
#'   coefficient is not in the zero component.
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
#'   few; the refit's odds update frees inclusion where they are many.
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
#'   understates the precision when there is signal. With `refits = 1` the
#'   model is therefore fitted once more, from the first posterior, with
#'   the noise precision re-estimated from its expected residual sum of
#'   squares and the prior odds from the Beta posterior the fit reports,
#'   `(c + sum(pip)) / (d + p - sum(pip))` with `c / d` the prior odds
#'   (Beta(`expected_predictors`, `p - expected_predictors`) by default);
#'   a second refit calibrates worse for no better error. A given
#'   `noise_precision` or prior is where the refits start; use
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
#' come from the same posterior. The logistic model does the same on the
#' working response and weights of its quadratic bound, `z = (y - 1/2) /
#' (2 lambda(xi))` with weights `2 lambda(xi)`, where `xi^2` is the
#' expected square of the linear predictor, updated after every round with
#' the intercept. Finding the neighbours costs one pass over `x` per
#' effect and each round two more; nothing grows like p^2.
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
#' @param x The predictors, one row per observation: a numeric matrix (or
#'   data frame of numeric columns); a sparse matrix of the Matrix package
#'   (a `dgCMatrix`, or another class converted to one without making it
#'   dense); a raw matrix, or an integer matrix of values 0 to 255, of
#'   genotype-like codes (one byte or int per entry); or a file-backed
#'   matrix of bigstatsr (`FBM` of type double) or bigsnpr (`FBM.code256`,
#'   read through its code table), whose backing file is mapped read-only
#'   (neither package is needed). No form is copied or made dense: the
#'   sweeps centre and scale each entry as they read it, in the same
#'   vectorised column kernels as for a centred copy; an integer matrix of
#'   codes is read as one byte per entry. Observation `weights` work with
#'   every form of `x`, read in place as well. An object whose parts
#'   disagree (the slots of a sparse matrix; the dimensions, type or size
#'   of the backing file of a file-backed one) is refused, saying what is
#'   wrong, before anything reads it; a file truncated during a fit ends it
#'   with an error.
#' @param y The response: numeric for `"gaussian"`, with its entries'
#'   largest distance from their mean between 1e-100 and 1e100 (so that its
#'   variance and noise precision are finite; rescale it otherwise); for
#'   `"binomial"` a 0/1
#'   numeric vector, a logical vector, or a two-level factor whose second
#'   level counts as 1; or counts, as a two-column matrix of successes and
#'   failures, or proportions with the numbers of trials as `weights`.
#' @param family `"gaussian"` (default) or `"binomial"`; the family objects
#'   `gaussian()` and `binomial()` with their canonical links also work.
#' @param hierarchy Prior on the slab for `"gaussian"`: `"alpha_remap"`
#'   (default), `"gamma"` or `"adaptive"` (for prediction; see "Models" and
#'   "Prediction and the adaptive prior"); for `"binomial"`,
#'   `"alpha_remap"` (default) or `"adaptive"`.
#' @param standardize Scale every predictor to unit variance before
#'   fitting (default `TRUE`). Columns are centred either way.
#' @param expected_predictors Prior expected number of included
#'   predictors, strictly between 0 and the number of predictors p.
#'   Data-driven default: `min(2, p / 3)` (see "Priors and defaults").
#' @param prior_odds Prior odds of inclusion of each predictor, instead of
#'   `expected_predictors`.
#' @param prior_grid Average over a grid of prior sizes
#'   instead of fitting one (see "Averaging over fits"). `TRUE` for the
#'   default grid, or a vector of expected numbers of included predictors,
#'   each strictly between 0 and p; `NULL` (default) or `FALSE` fits the
#'   single prior of `expected_predictors` or `prior_odds`, which cannot be
#'   given with it.
#' @param random_orders How many extra fits in random visiting orders to
#'   average with the first (see "Averaging over fits"), a whole number >=
#'   0 (default 0).
#' @param slab_precision Prior precision of an included coefficient
#'   (positive); the starting value of its re-estimation in the linear
#'   alpha-remap model; not used with `hierarchy = "gamma"`. Default: 1 for
#'   `"binomial"`, data-driven for `"gaussian"` (see "Priors and
#'   defaults").
#' @param alpha_mean,alpha_precision Prior mean and precision (positive) of
#'   the multiplier of the fitted predictor (alpha-remap models).
#' @param gamma_shape,gamma_rate Shape and rate (positive) of the Gamma
#'   prior on the slab precision (`hierarchy = "gamma"`). Data-driven
#'   defaults (see "Priors and defaults"); a rate left out keeps the
#'   default prior mean.
#' @param noise_precision Precision (1 / variance) of the noise on the scale
#'   of `y`, linear models only; positive. With `refits > 0`, and always
#'   with `hierarchy = "adaptive"`, the starting value of its
#'   re-estimation. Data-driven default: `1 / var(y)`.
#' @param start Where the adaptive prior starts (`hierarchy = "adaptive"`
#'   only): `"sparse"` (default), slab means at `init_mean` and the weights
#'   at the sparse end; or `"lasso"`, slab means at the coefficients of a
#'   lasso fitted in the same call on the standardised design (a
#'   coordinate-descent path of 100 penalties, the penalty of least
#'   10-fold cross-validated loss, the folds dealt by the order of `y` and
#'   so the same on every run), inclusion 1 where they are not zero and 0
#'   where they are. Not with `weights` or `covariates`. See "Prediction
#'   and the adaptive prior".
#' @param refits How many times the model is fitted again from the
#'   previous posterior with the prior odds re-estimated from its inclusion
#'   probabilities and, linear models, the noise precision from its
#'   residuals; a whole number >= 0 (default 1; 0 holds the prior odds and
#'   `noise_precision` fixed).
#' @param credible_sets Share the inclusion of each effect of the fit among
#'   the predictors that could carry it, and report credible sets (default
#'   `TRUE`; see "Shared inclusion and credible sets"). `FALSE` returns the
#'   factorised posterior of the model alone, or where the posterior is
#'   exact (see `exact`), that posterior without sets.
#' @param coverage The probability a credible set must hold its effect
#'   with, strictly between 0 and 1 (default 0.95).
#' @param min_purity Credible sets whose smallest absolute correlation
#'   between two predictors is below this are not reported (default 0.5);
#'   an effect can sit only on predictors correlated at least this much
#'   with the one the fit put it on.
#' @param exact Report the exact posterior of the model, enumerated over
#'   all 2^p models (see "Exact posterior of small designs"): `NULL`
#'   (default) where at most 16 predictors vary, `TRUE` for up to 25,
#'   `FALSE` never.
#' @param init_mean Starting slab means on the scale of `x`: one number or
#'   one per predictor.
#' @param init_inclusion Starting inclusion probabilities in \[0, 1\]: one
#'   number or one per predictor.
#' @param update_order Order in which each sweep visits the predictors:
#'   `"natural"` (1, 2, ..., p), `"random"` (a permutation drawn once per
#'   fit with R's random number generator, so `set.seed()` makes it
#'   repeatable), `"marginal"` (default: strongest absolute correlation with
#'   the response first), or a permutation of `1:p`.
#' @param max_iter Largest number of sweeps, a whole number >= 1 (default
#'   1000).
#' @param tol Convergence tolerance (default `1e-4`): the fit stops when no
#'   inclusion probability's entropy (in bits) changed by more than `tol`
#'   in a sweep, and, with `coef_tol`, its coefficients have settled
#'   (without `coef_tol`, the alpha-remap linear model also waits until the
#'   multiplier stops rising, and the logistic model until one more sweep
#'   moves no expected coefficient, on the standardised log-odds scale, by
#'   more than `tol`). A fit that runs out of sweeps gives a warning.
#' @param coef_tol Stop on settled coefficients as well: a fit stops at the
#'   first sweep in which, besides `tol`, no posterior mean of a
#'   coefficient on the standardised scale (`pip` times the slab mean, for
#'   standardised `x` and, linear models, `y` scaled to unit variance)
#'   moved by more than `coef_tol`. The alpha-remap linear model then no
#'   longer waits for its multiplier to stop rising, and every 5 sweeps
#'   the multiplier still to come is extrapolated and folded in. `FALSE`: each model's own stopping rule, the fit its low-level
#'   function gives (the logistic model's front door still checks that its
#'   coefficients have settled, see `tol`). Default (`NULL`): `1e-4` for the
#'   alpha-remap linear model and the adaptive prior, `FALSE` for the others
#'   (see "Priors and defaults").
#' @param covariates Variables kept in every model, never selected and not
#'   shrunk (age, sex, principal components of ancestry), as varbvs's `Z`
#'   or glmnet's `penalty.factor = 0` keep them: a numeric matrix or data
#'   frame with one row per observation, or, in the formula method, a
#'   one-sided formula such as `~ age + sex` evaluated in `data` (its rows
#'   follow `subset` and `na.action` with the rest). Linear models: they
#'   are projected out of the response and, as the sweeps read it, out of
#'   every predictor (the exact posterior of the others under a flat prior
#'   on theirs; `x` is not copied), and their coefficients are the
#'   weighted least-squares fit of `y` less the predictors' part. Logistic
#'   model: they are columns held in every fit beside the intercept, and
#'   their reported coefficients are the weighted maximum-likelihood fit
#'   with the predictors' part as an offset. Either way, with no predictor
#'   included they are [lm()]'s or [glm()]'s coefficients. They are in
#'   `fit$covariates` (`coefficients`, and `sd`, that of their fit given the
#'   predictors' part), not among the predictors, and in [coef()] after the
#'   intercept ([vcov()], `summary()` and `tidy()` add the predictors'
#'   variance to their sds); new data for [predict()] need their values too.
#' @param verbose Report each compiled fit (first fit, refits, averaged
#'   fits) once the compiled call that ran it ends, in one message line:
#'   sweeps, convergence and the expected number of included predictors
#'   (default `FALSE`).
#' @param progress Show a text progress bar over the fits of an average
#'   (`prior_grid`, `random_orders`); by default only in interactive
#'   sessions.
#' @param threads How many threads the fits of an average (`prior_grid`,
#'   `random_orders`) run on, sharing the one design in memory; a whole
#'   number >= 1. The results do not depend on it. The default, the option
#'   `dravik.threads` or else 1, follows R's own convention for cores
#'   (`mc.cores` of parallel): set `options(dravik.threads = 2)` once to use
#'   two cores. No more threads run than there are fits or cores. A
#'   file-backed `x` runs its fits on one thread. For many
#'   data sets or a cluster, see [dravik_many()] and the `future` plans.
#' @param formula A formula `response ~ predictors`, expanded by
#'   [stats::model.matrix()]: factors become treatment contrasts, `.`
#'   stands for every other column of `data`. The intercept is always
#'   fitted, whatever the formula says.
#' @param data A data frame holding the variables of the formula (default:
#'   the formula's environment).
#' @param ... For the formula method, arguments of the default method;
#'   otherwise unused (anything given is an error).
#'
#' @return An object of class `"dravik"`, a list with, among others:
#' * `coefficients`: posterior means, intercept first, on the scale of `x`;
#' * `sd`, `pip`: posterior standard deviation and inclusion probability of
#'   every predictor;
#' * `fitted.values`, `linear.predictors`: fitted means (probabilities for
#'   `"binomial"`) and linear predictors;
#' * `converged`, `sweeps`, `criterion`, `history`: convergence of the last
#'   fit: the number of sweeps run, the last entropy change and per-sweep
#'   traces;
#' * `total_sweeps`: sweeps of the first fit and every refit (of every
#'   averaged fit);
#' * `components`: with `prior_grid` or `random_orders`, a data frame with
#'   one row per averaged fit: `expected_predictors` and `prior_inclusion`
#'   (its prior), `order` (1 for `update_order`, then the random ones),
#'   `bound` (the evidence lower bound, comparable within the fit only),
#'   `weight`, `sweeps` (of its last fit) and `converged`; otherwise `NULL`.
#'   The compiled list, settings and traces are then those of the heaviest
#'   fit, with `prior_inclusion` the weighted mean;
#' * `sets`: the credible sets (see "Shared inclusion and credible sets"),
#'   one list per set with `variables` (names), `index` (columns of `x`),
#'   `coverage` (the probability that the set holds the effect, if it
#'   exists), `purity`
#'   and `log_bf` (the log Bayes factor of the effect against none, its
#'   evidence); `NULL` with `credible_sets = FALSE`;
#' * `exact`: `TRUE` where the posterior is the exact one (see "Exact
#'   posterior of small designs");
#' * `settings`: every prior and setting used, defaults filled in (the slab
#'   precision and Gamma prior on the standardised scale;
#'   `noise_precision`, `c_pi`, `d_pi` and `prior_inclusion` as re-estimated
#'   for the last fit, `tau_e` the noise precision of the scaled response);
#' * `center`, `scale`: the standardisation of the predictors;
#' * `raw`: the compiled result of the last fit, laid out as the model's
#'   low-level function returns it (see [fit_linear_alpha_remap()],
#'   [fit_linear_gamma_hierarchy()], [fit_logistic_alpha_remap()]): with
#'   `coef_tol = FALSE` the very list that function gives on the
#'   standardised data.
#'
#' Use [coef()][dravik-predict], [summary()][summary.dravik()],
#' [predict()][dravik-predict], [fitted()][dravik-predict] and
#' [plot()][plot.dravik()] on it.
#'
#' @seealso [summary.dravik()], [predict()][dravik-predict],
#'   [plot.dravik()]; [dravik_many()] for many data sets; the low-level fits [fit_linear_alpha_remap()],
#'   [fit_linear_gamma_hierarchy()] and [fit_logistic_alpha_remap()].
#' @export
#' @examples
#' # Linear: which car properties predict fuel consumption?
#' fit <- dravik(mpg ~ ., data = mtcars)
#' fit
#' summary(fit)
#'
#' # The same with the x/y interface and the Gamma hierarchy
#' fit_g <- dravik(as.matrix(mtcars[, -1]), mtcars$mpg, hierarchy = "gamma")
#' round(coef(fit_g), 3)
#'
#' # Averaged over random visiting orders (repeatable with set.seed()) and
#' # over prior sizes; `components` lists the fits and their weights
#' set.seed(1)
#' fit_avg <- dravik(mpg ~ ., data = mtcars, random_orders = 4,
#'                   prior_grid = c(1, 3))
#' fit_avg$components
#'
#' # Logistic: which cars have a manual gearbox (am = 1)?
#' fit_b <- dravik(am ~ ., data = mtcars, family = "binomial")
#' summary(fit_b)
#' head(predict(fit_b, type = "response"))
dravik <- function(x, ...) {
  UseMethod("dravik")
}

#' @rdname dravik
#' @export
dravik.default <- function(x, y, family = "gaussian",
                           hierarchy = "alpha_remap", standardize = TRUE,
                           expected_predictors = NULL, prior_odds = NULL,
                           prior_grid = NULL, random_orders = 0,
                           slab_precision = NULL, alpha_mean = 1,
                           alpha_precision = 1, gamma_shape = NULL,
                           gamma_rate = NULL, noise_precision = NULL,
                           start = NULL,
                           refits = 1, init_mean = 0, init_inclusion = 0.5,
                           update_order = "marginal", max_iter = 1000,
                           tol = 1e-4, coef_tol = NULL, credible_sets = TRUE,
                           coverage = 0.95, min_purity = 0.5, exact = NULL,
                           weights = NULL, covariates = NULL, verbose = FALSE,
                           progress = interactive(),
                           threads = getOption("dravik.threads", 1L), ...) {
  fit_xy(environment(), user_call(sys.call()), y_arg = "y")
}

# The arguments of dravik.default() as matched to a call, defaults filled
# in: the formula method shares them without repeating the signature.
xy_arguments <- function(...) {
  capture <- dravik.default
  body(capture) <- quote(environment())
  capture(...)
}

# Checks everything in the frame `env` of dravik.default(), then fits.
# Errors carry the caller's `call` and name the response `y_arg`.
fit_xy <- function(env, call, y_arg) {
  check_dots_empty(env, call)
  names <- c(common_arguments, model_arguments())
  given <- names[vapply(names, function(name) {
    !eval(call("missing", as.name(name)), env) && !is.null(env[[name]])
  }, NA)]
  args <- lapply(stats::setNames(nm = names), function(name) {
    value <- env[[name]]
    if (is.null(value)) eval(formals(dravik.default)[[name]]) else value
  })
  model <- dravik_model(env$family, env$hierarchy, call)
  standardize <- check_flag(env$standardize, "standardize", call = call)
  x <- design_storage(env$x, "x", call)
  # binomial counts carry weights of their own (see binomial_counts())
  counts <- if (model$family == "binomial") {
    binomial_counts(env$y, check_weights(env[["weights"]], x$n, call,
                                         relative = FALSE),
                    x$n, y_arg, call)
  }
  if (is.null(counts)) {
    response <- model$check_response(env$y, x$n, y_arg, call)
    weights <- check_weights(env[["weights"]], x$n, call)
  } else {
    response <- list(y = counts$y, levels = c("0", "1"))
    weights <- counts$weights
  }
  check_weighted_response(response$y, weights, model, y_arg, call)
  s <- dravik_settings(args, given, model, x, response$y, call)
  s$verbose <- check_flag(env$verbose, "verbose", call = call)
  s$progress <- check_flag(env$progress, "progress", call = call)
  s$threads <- check_count(env$threads, "threads", min = 1, call = call)
  covariates <- check_covariates(env[["covariates"]], x$n, call)
  check_start(s, weights, covariates, call)
  dravik_fit(x, response, model, s, standardize, call, weights, covariates)
}

# Dispatch names the method in the call; users called dravik().
user_call <- function(call) {
  call[[1L]] <- quote(dravik)
  call
}

# A misspelt argument would otherwise vanish into `...`.
check_dots_empty <- function(env, call) {
  dots <- eval(quote(list(...)), env)
  if (length(dots) > 0L) {
    name <- names(dots)[1]
    what <- if (is.null(name) || name == "") {
      "an unnamed argument"
    } else {
      sprintf("`%s`", name)
    }
    dravik_abort(sprintf("Unknown argument: %s.", what), call = call,
                 class = "dravik_error_argument")
  }
}
