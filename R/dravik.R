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
#'   residuals; a whole number >= 0 (default 3; 0 holds the prior odds and
#'   `noise_precision` fixed). Each refit updates the prior by the count
#'   of the fit before it alone.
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
#'   follow `subset` and `na.action` with the rest, coded as [lm()] codes
#'   them, unused factor levels dropped, and new rows for [predict()] coded
#'   the same way). Linear models: they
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
#'   fitted, whatever the formula says. Named, it may follow the data:
#'   `dravik(data = df, formula = y ~ .)`, or `df |> dravik(formula = y ~ .)`.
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
#' * `family`: the family as a `"family"` object of \pkg{stats}
#'   ([gaussian()] or [binomial()]), whose functions the methods use;
#'   [family()] returns it;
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
#' * `evidence`, `sampling`: the evidence lower bound that [logLik()]
#'   reports; for a fit whose posterior was sampled (`hierarchy =
#'   "adaptive"`, gaussian) it is `NA`, and `sampling` holds `sweeps` (Gibbs
#'   sweeps after the factorised fit), `kept` (those averaged) and
#'   `factorised_evidence` (the factorised fit's bound, which is not the
#'   sampled posterior's; `history` then traces it as `factorised_elbo`);
#'   `sampling` is `NULL` for other fits;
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
  # `formula` given by name (dravik(data = df, formula = y ~ .), or data
  # piped in first) is the formula method's call, whatever comes first
  call <- match.call()
  if ("formula" %in% names(call)) {
    if (!missing(x)) {
      if ("data" %in% names(call)) {
        dravik_abort(paste0(
          "Give the data once: as `data`, or first (piped), not both ",
          "beside a `formula`."), call = call,
          class = "dravik_error_argument")
      }
      names(call)[names(call) == "x"] <- "data"
    }
    call[[1L]] <- dravik.formula
    return(eval(call, parent.frame()))
  }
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
                           refits = 3, init_mean = 0, init_inclusion = 0.5,
                           update_order = "marginal", max_iter = 1000,
                           tol = 1e-4, coef_tol = NULL, credible_sets = TRUE,
                           coverage = 0.95, min_purity = 0.5, exact = NULL,
                           weights = NULL, covariates = NULL, verbose = FALSE,
                           progress = interactive(),
                           threads = getOption("dravik.threads", 1L), ...) {
  fit_xy(environment(), user_call(sys.call()), y_arg = "y")
}
