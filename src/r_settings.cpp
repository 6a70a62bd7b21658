/*
 * Turns a named R list into the FitSettings of one of five models and stops at the first setting
 * it cannot accept. The list is first indexed by name, then "model" picks a table entry, and that
 * entry together with the model's kind decides which other names are allowed. Only after all names
 * have passed are values read: column vectors first, then the required scalars, then the optional
 * settings of the chosen model. The optional readers write straight into the model's own struct,
 * so its defaults must be in place before they run. Refusals about a particular setting go through
 * one helper that throws std::invalid_argument.
 */
#include "r_settings.h"

#include <cmath>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "adaptive_prior.h"
#include "r_arguments.h"

namespace dravik {

namespace {

// One row per model. A new model needs a row here, a case in the switch of read_fit_settings() and
// a mention in the message of model_of(), which spells the names out by hand.
struct ModelEntry {
  const char* name;
  Model model;
  // These names are required as well as allowed: read_fit_settings() reads each as a single number
  // and refuses the list if one is absent. Optional settings therefore must not be put here.
  std::vector<const char*> priors;  // scalar settings of this model only
};

// The table is built on the first call and lives until the program ends, so the reference that
// model_of() returns into it stays valid.
const std::vector<ModelEntry>& model_table() {
  static const std::vector<ModelEntry> table = {
      {"linear_alpha_remap",
       Model::kLinearAlphaRemap,
       {"mu_alpha", "tau_alpha", "tau_b", "tau_e"}},
      {"linear_gamma_hierarchy",
       Model::kLinearGammaHierarchy,
       {"a_prior_tau_b", "b_prior_tau_b", "tau_e"}},
      {"logistic_alpha_remap",
       Model::kLogisticAlphaRemap,
       {"mu_alpha", "tau_alpha", "tau_b"}},
      {"linear_adaptive",
       Model::kLinearAdaptive,
       {"tau_e", "observations", "estimate_noise"}},
      {"logistic_adaptive", Model::kLogisticAdaptive, {}},
  };
  return table;
}

// Scalar settings that every model reads; "max_iter" and "coef_tol" are
// read on their own.
const std::vector<const char*> kCommonScalars = {"tol", "c_pi", "d_pi"};
// This list only makes the names acceptable. The vectors are read one by one in
// read_fit_settings(), so a name added here alone would be accepted and then ignored.
const std::vector<const char*> kColumnVectors = {"mu", "omega",
                                                 "update_order"};

// Being [[noreturn]] matters to the callers: they use an iterator right after testing it against
// end(), and model_of() ends in this call without returning a value.
[[noreturn]] void refuse(const std::string& name, const std::string& what) {
  throw std::invalid_argument("setting \"" + name + "\" " + what);
}

// The elements of the settings list by name; `order` receives the names in
// list order.
std::map<std::string, SEXP> elements_by_name(SEXP settings,
                                             std::vector<std::string>& order) {
  SEXP names = Rf_getAttrib(settings, R_NamesSymbol);
  // A list without names has NULL as its names attribute, which is not a STRSXP, so it is refused
  // here, even when it is empty. The test must come before STRING_ELT() reads the names.
  if (TYPEOF(settings) != VECSXP || TYPEOF(names) != STRSXP) {
    throw std::invalid_argument("`settings` must be a named list.");
  }
  std::map<std::string, SEXP> out;
  for (R_xlen_t i = 0; i < Rf_xlength(settings); ++i) {
    const std::string name = CHAR(STRING_ELT(names, i));
    // emplace() leaves an existing entry alone and reports false, which is how a repeat is
    // noticed. Elements without a name in a partly named list carry "", so two of them count as a
    // repeat, while a single one is refused later as unknown.
    if (!out.emplace(name, VECTOR_ELT(settings, i)).second) {
      refuse(name, "is given twice");
    }
    order.push_back(name);
  }
  return out;
}

// Anything but one non-missing string that matches a table name exactly, case included, drops
// through to the final refusal. That covers a number, NULL, NA and a vector of two names.
const ModelEntry& model_of(const std::map<std::string, SEXP>& elements) {
  const auto found = elements.find("model");
  if (found == elements.end()) refuse("model", "is missing");
  SEXP x = found->second;
  if (TYPEOF(x) == STRSXP && Rf_xlength(x) == 1 &&
      STRING_ELT(x, 0) != NA_STRING) {
    const std::string name = CHAR(STRING_ELT(x, 0));
    for (const ModelEntry& entry : model_table()) {
      if (name == entry.name) return entry;
    }
  }
  refuse("model",
         "must be one of \"linear_alpha_remap\", \"linear_gamma_hierarchy\", "
         "\"logistic_alpha_remap\", \"linear_adaptive\" or "
         "\"logistic_adaptive\"");
}

// A numeric (double, integer or logical) setting of `length` values.
SEXP numeric_setting(const std::map<std::string, SEXP>& elements,
                     const std::string& name, R_xlen_t length,
                     const char* length_meaning) {
  const auto found = elements.find(name);
  if (found == elements.end()) refuse(name, "is missing");
  SEXP x = found->second;
  // The type is tested before the length, so NULL is reported as not numeric and not as having
  // length 0.
  const int type = TYPEOF(x);
  if (type != REALSXP && type != INTSXP && type != LGLSXP) {
    refuse(name, std::string("must be numeric, not ") + Rf_type2char(type));
  }
  // Callers whose setting may have any length pass the element's own length, which makes this test
  // hold trivially and leaves only the type check.
  if (Rf_xlength(x) != length) {
    refuse(name, "must have length " + std::to_string(length) +
                     length_meaning + ", not " +
                     std::to_string(static_cast<long long>(Rf_xlength(x))));
  }
  return x;
}

// The logistic model's optional "weights" (finite, non-negative, one per
// row: the model checks their number) and "covariates" (a count of the
// columns after the intercept that every fit holds).
template <class Priors>
void read_logistic_extras(const std::map<std::string, SEXP>& elements,
                          arma::uword n_cols, Priors& priors) {
  const auto weights = elements.find("weights");
  // A NULL "weights" counts as absent and leaves the field as the caller set it. "covariates" has
  // no such exception: NULL there fails the type check.
  if (weights != elements.end() && weights->second != R_NilValue) {
    SEXP x = weights->second;
    const R_xlen_t n = Rf_xlength(x);
    priors.weights =
        as_vector_copy(numeric_setting(elements, "weights", n, ""));
    for (arma::uword k = 0; k < priors.weights.n_elem; ++k) {
      // The condition is written as a negated "is good" test because NaN fails every comparison
      // and is thus refused; "weights < 0" would let it through. The message counts entries from
      // 1, as R does.
      if (!(priors.weights[k] >= 0.0 && std::isfinite(priors.weights[k]))) {
        refuse("weights", "entry " + std::to_string(k + 1) +
                              " is not a finite non-negative number");
      }
    }
  }
  const auto covariates = elements.find("covariates");
  if (covariates != elements.end()) {
    const double q =
        as_scalar(numeric_setting(elements, "covariates", 1, ""));
    // The added 1 stands for the intercept column. With n_cols = 5, q = 4 passes (4 + 1 <= 5) and
    // q = 5 is refused. NaN, fractions and infinity fail too, so the cast below gets a whole
    // number in range.
    if (!(q >= 0.0 && q == std::floor(q) &&
          q + 1.0 <= static_cast<double>(n_cols))) {
      refuse("covariates", "must be a count of the columns after the "
                           "intercept column");
    }
    priors.covariates = static_cast<arma::uword>(q);
  }
}

// An optional scalar setting: when given, it must pass `ok` (or is refused
// with `rule`) and is written to `value`; absent, `value` keeps its
// default. Returns whether it was given.
template <class Ok>
bool optional_scalar(const std::map<std::string, SEXP>& elements,
                     const char* name, Ok ok, const char* rule,
                     double& value) {
  // Only absence keeps the default. A setting given as NULL is present in the map, so it goes on
  // to numeric_setting() and is refused.
  if (!elements.count(name)) return false;
  const double a = as_scalar(numeric_setting(elements, name, 1, ""));
  if (!ok(a)) refuse(name, rule);
  value = a;
  return true;
}

// Exact comparison is fine for a flag: 0, 1, FALSE and TRUE arrive as exactly 0 or 1, while 0.5 or
// NaN is refused.
bool zero_or_one(double a) { return a == 0.0 || a == 1.0; }

// The limit is a template argument so that whole_up_to<N> is a plain function that can be handed
// to optional_scalar() as its test. NaN and infinity fail the bounds.
template <int Most>
bool whole_up_to(double a) {
  return a >= 0.0 && a <= Most && a == std::floor(a);
}

// The adaptive prior's "grid" of slab variances (positive, relative to the
// noise variance) and its starting weights "pi", the spike's first (one
// more than the grid, non-negative, summing to 1); its sweeps visit every
// column once, so "update_order" must be a permutation. An optional
// "accelerate" of 0 keeps the weights to plain EM steps; an optional
// "null_weight" (finite, non-negative) adds that many pseudo-coefficients
// to the spike in the weights' step, and an optional "shape_weight" that
// many spread over the slabs (by default default_shape_weight()).
template <class Priors>
void read_adaptive_extras(const std::map<std::string, SEXP>& elements,
                          const IndexVector& update_order, Priors& priors) {
  const auto grid = elements.find("grid");
  if (grid == elements.end()) refuse("grid", "is missing");
  // K is taken before the type is known, so "grid" may still be of a wrong type here;
  // numeric_setting() refuses that on the next step. The K < 1 test then catches an empty numeric
  // vector.
  const R_xlen_t K = Rf_xlength(grid->second);
  priors.grid = as_vector_copy(numeric_setting(elements, "grid", K, ""));
  if (K < 1) refuse("grid", "must hold at least one slab variance");
  for (arma::uword k = 0; k < priors.grid.n_elem; ++k) {
    if (!(priors.grid[k] > 0.0 && std::isfinite(priors.grid[k]))) {
      refuse("grid", "entry " + std::to_string(k + 1) +
                         " is not a finite positive number");
    }
  }
  // The extra entry is the spike's, so a grid of three variances needs four weights, for instance
  // 0.7, 0.1, 0.1, 0.1.
  priors.pi = as_vector_copy(
      numeric_setting(elements, "pi", K + 1, " (one more than \"grid\")"));
  double total = 0.0;
  for (arma::uword k = 0; k < priors.pi.n_elem; ++k) {
    if (!(priors.pi[k] >= 0.0)) {
      refuse("pi", "entry " + std::to_string(k + 1) +
                       " is not a non-negative number");
    }
    total += priors.pi[k];
  }
  // The tolerance absorbs rounding in weights such as ten times 0.1. An infinite weight passes the
  // sign test above but makes the total infinite, so it is refused here.
  if (!(std::fabs(total - 1.0) <= 1e-8)) refuse("pi", "must sum to 1");
  // optional_scalar() writes doubles, so the boolean goes through a temporary that is copied back
  // only when the setting was given.
  double flag = priors.accelerate ? 1.0 : 0.0;
  if (optional_scalar(elements, "accelerate", zero_or_one, "must be 0 or 1",
                      flag)) {
    priors.accelerate = flag == 1.0;
  }
  optional_scalar(
      elements, "null_weight",
      [](double a) { return a >= 0.0 && std::isfinite(a); },
      "must be a finite non-negative number", priors.null_weight);
  // The default depends on null_weight, so it must be computed after that setting is read and
  // before "shape_weight" may replace it. Moved up, it would be based on the default null_weight.
  priors.shape_weight = default_shape_weight(priors.null_weight);
  optional_scalar(
      elements, "shape_weight",
      [](double a) { return a >= 0.0 && std::isfinite(a); },
      "must be a finite non-negative number", priors.shape_weight);
  // The caller has already checked that there is one entry per column and that each is below the
  // number of columns. That keeps the indexing of `seen` in bounds and means that no repeats
  // implies every column is visited. With three columns, 0, 2, 2 is refused at its last entry.
  std::vector<bool> seen(update_order.n_elem, false);
  for (arma::uword i = 0; i < update_order.n_elem; ++i) {
    if (seen[update_order[i]]) {
      refuse("update_order", "must visit every column once for an "
                             "adaptive model");
    }
    seen[update_order[i]] = true;
  }
}

// Either adaptive model's optional "sample_sweeps" (a whole number, 0 for
// none), "seed" of its draws (a whole number) and "sample_estimate" (0 or
// 1).
template <class Priors>
void read_sampler_settings(const std::map<std::string, SEXP>& elements,
                           Priors& priors) {
  optional_scalar(
      elements, "sample_sweeps", whole_up_to<1000000000>,
      "must be a whole number from 0 to 1e9", priors.sample_sweeps);
  optional_scalar(
      elements, "seed",
      [](double a) {
        // Up to 2^53 a double holds every whole number exactly, so the seed used is the one the
        // user wrote. Beyond that, neighbouring integers would fall together.
        return a >= 0.0 && a <= 9007199254740992.0 && a == std::floor(a);
      },
      "must be a whole number from 0 to 2^53", priors.seed);
  double flag = priors.sample_estimate ? 1.0 : 0.0;
  if (optional_scalar(elements, "sample_estimate", zero_or_one,
                      "must be 0 or 1", flag)) {
    priors.sample_estimate = flag == 1.0;
  }
}

// The linear sampler's exchanges: "swap_window" (a whole number, 0 for
// none) and "swap_correlation" (in (0, 1]); its block updates:
// "block_correlation" (in [0, 1], 0 for none) and "block_limit" (a whole
// number, 0 for none).
void read_swap_settings(const std::map<std::string, SEXP>& elements,
                        LinearAdaptivePriors& priors) {
  optional_scalar(elements, "swap_window", whole_up_to<1000000>,
                  "must be a whole number from 0 to 1e6", priors.swap_window);
  optional_scalar(
      elements, "swap_correlation",
      [](double a) { return a > 0.0 && a <= 1.0; }, "must be in (0, 1]",
      priors.swap_correlation);
  optional_scalar(
      elements, "block_correlation",
      [](double a) { return a >= 0.0 && a <= 1.0; }, "must be in [0, 1]",
      priors.block_correlation);
  optional_scalar(elements, "block_limit", whole_up_to<1000000>,
                  "must be a whole number from 0 to 1e6", priors.block_limit);
}

// These two arrive through the generic scalar loop, which checks only type and length, so their
// range is enforced here.
void check_linear_adaptive(const LinearAdaptivePriors& priors) {
  if (!(priors.tau_e > 0.0 && std::isfinite(priors.tau_e))) {
    refuse("tau_e", "must be a finite positive number");
  }
  if (!(priors.observations > 0.0 && std::isfinite(priors.observations))) {
    refuse("observations", "must be a finite positive number");
  }
}

}  // namespace

// The map holds pointers into `settings` without protecting them, so the caller must keep the list
// protected from R's garbage collector during the call.
FitSettings read_fit_settings(SEXP settings, arma::uword n_cols,
                              InterruptCheck check_interrupt) {
  std::vector<std::string> names;
  const std::map<std::string, SEXP> elements =
      elements_by_name(settings, names);
  const ModelEntry& model = model_of(elements);

  std::vector<std::string> scalars(kCommonScalars.begin(),
                                   kCommonScalars.end());
  scalars.insert(scalars.end(), model.priors.begin(), model.priors.end());
  // Checking names before any optional value is read turns a misspelt option into an error instead
  // of a silently kept default. Walking `names`, not the map, reports the first unknown name in
  // the user's order, not in alphabetical order.
  for (const std::string& name : names) {
    // "layout" is read by the entry point, not here.
    bool known = name == "model" || name == "max_iter" ||
                 name == "coef_tol" || name == "layout";
    // the logistic model's binomial weights and covariate columns
    if (model.model == Model::kLogisticAlphaRemap ||
        model.model == Model::kLogisticAdaptive) {
      known = known || name == "weights" || name == "covariates";
    }
    if (model.model == Model::kLinearAdaptive ||
        model.model == Model::kLogisticAdaptive) {
      known = known || name == "grid" || name == "pi" ||
              name == "accelerate" || name == "null_weight" ||
              name == "shape_weight";
    }
    if (model.model == Model::kLinearAdaptive ||
        model.model == Model::kLogisticAdaptive) {
      known = known || name == "sample_sweeps" || name == "seed" ||
              name == "sample_estimate";
    }
    if (model.model == Model::kLinearAdaptive) {
      known = known || name == "swap_window" || name == "swap_correlation" ||
              name == "block_correlation" || name == "block_limit";
    }
    for (const char* v : kColumnVectors) known = known || name == v;
    for (const std::string& s : scalars) known = known || name == s;
    if (!known) {
      refuse(name, std::string("is unknown to model \"") + model.name + "\"");
    }
  }

  const R_xlen_t p = static_cast<R_xlen_t>(n_cols);
  const char* per_column = " (one value per column of X)";
  FitSettings out;
  out.model = model.model;
  out.mu = as_vector_copy(numeric_setting(elements, "mu", p, per_column));
  out.omega =
      as_vector_copy(numeric_setting(elements, "omega", p, per_column));
  out.update_order = as_index_vector(
      numeric_setting(elements, "update_order", p, per_column));
  // Only the range is checked here, so a repeated column is accepted for the models that are not
  // adaptive; read_adaptive_extras() adds the stricter rule.
  for (arma::uword i = 0; i < out.update_order.n_elem; ++i) {
    if (out.update_order[i] >= n_cols) {
      refuse("update_order", "entry " + std::to_string(i + 1) +
                                 " is not a 0-based column index below " +
                                 std::to_string(n_cols));
    }
  }
  const double sweeps = as_scalar(numeric_setting(elements, "max_iter", 1, ""));
  // The range must be tested before the cast, since converting a double outside the target type's
  // range is undefined. NaN is refused as well.
  if (!(sweeps >= 0.0 && sweeps < 18446744073709551616.0)) {
    refuse("max_iter", "must be a count of sweeps in [0, 2^64)");
  }
  const Count max_iter = static_cast<Count>(sweeps);

  // Lookups below use operator[], which yields 0 for a name that was never stored. Each name used
  // in the switch must therefore be in kCommonScalars or in the model's table row, or it would
  // silently read as 0.
  std::map<std::string, double> value;
  for (const std::string& name : scalars) {
    value[name] = as_scalar(numeric_setting(elements, name, 1, ""));
  }
  double coef_tol = kNoCoefTol;
  const auto coef = elements.find("coef_tol");
  if (coef != elements.end() && coef->second != R_NilValue) {
    coef_tol = as_scalar(numeric_setting(elements, "coef_tol", 1, ""));
    if (!(coef_tol >= 0.0)) {
      refuse("coef_tol", "must be a non-negative number or NULL");
    }
  }
  out.control = {max_iter, value["tol"], coef_tol, check_interrupt, 0};

  const double c_pi = value["c_pi"], d_pi = value["d_pi"];
  // Only the chosen model's struct is filled. The brace lists are positional, so they must follow
  // the field order of each struct.
  switch (model.model) {
    case Model::kLinearAlphaRemap:
      out.linear_alpha_remap = {c_pi,
                                d_pi,
                                value["mu_alpha"],
                                value["tau_alpha"],
                                value["tau_b"],
                                value["tau_e"]};
      break;
    case Model::kLinearGammaHierarchy:
      out.linear_gamma_hierarchy = {c_pi, d_pi, value["a_prior_tau_b"],
                                    value["b_prior_tau_b"], value["tau_e"]};
      break;
    case Model::kLogisticAlphaRemap:
      out.logistic_alpha_remap = {c_pi, d_pi, value["mu_alpha"],
                                  value["tau_alpha"], value["tau_b"],
                                  arma::vec(), 0};
      read_logistic_extras(elements, n_cols, out.logistic_alpha_remap);
      break;
    case Model::kLinearAdaptive:
      // This assignment replaces the whole struct and must precede the readers below. Fields left
      // out of the braces take their declared defaults, which are what the optional settings fall
      // back to.
      out.linear_adaptive = {arma::vec(), arma::vec(), value["tau_e"],
                             value["observations"],
                             value["estimate_noise"] != 0.0};
      read_adaptive_extras(elements, out.update_order, out.linear_adaptive);
      read_sampler_settings(elements, out.linear_adaptive);
      read_swap_settings(elements, out.linear_adaptive);
      check_linear_adaptive(out.linear_adaptive);
      break;
    case Model::kLogisticAdaptive:
      out.logistic_adaptive = {arma::vec(), arma::vec(), arma::vec(), 0};
      read_adaptive_extras(elements, out.update_order, out.logistic_adaptive);
      read_logistic_extras(elements, n_cols, out.logistic_adaptive);
      read_sampler_settings(elements, out.logistic_adaptive);
      break;
  }
  return out;
}

}  // namespace dravik
