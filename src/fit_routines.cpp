/*
 * Runs one of three models from plain arguments and turns its FitResult into the R list of that
 * routine. Each fit_ function packs a FitControl and the model's priors by position, runs the
 * model and passes the result straight to its list builder. The builders read hyperparameters and
 * histories by name, so a name the model did not record ends in std::logic_error.
 * routine_result_list offers the same layouts for a fit that has already been run.
 */
#include "fit_routines.h"

#include "models.h"
#include "r_interrupt.h"
#include "r_results.h"

using namespace dravik;

namespace {

// The one name is both the label in the list and the key looked up in the fit, so renaming the
// entry here changes the lookup too.
ResultField hyper_field(const FitResult& fit, const char* name) {
  return ResultField::number_of(name, fit.hyper_of(name));
}

// The two linear lists keep no entry of the converging sweep in their
// histories and end alike, with the criterion of the last sweep, or -999
// when none ran.
std::vector<ResultField> with_linear_ending(std::vector<ResultField> fields,
                                            const FitResult& fit) {
  fields.push_back(hyper_field(fit, "c_pi_p"));
  fields.push_back(hyper_field(fit, "d_pi_p"));
  fields.push_back(ResultField::flag("converged", fit.converged));
  // A fit that converges on sweep 12 reports 11 iterations; one that stops unconverged after 100
  // sweeps reports 100.
  fields.push_back(
      ResultField::count("iterations", fit.sweeps_before_converging()));
  // The test is on sweeps, not on the criterion being NaN: a NaN produced by a sweep that did run
  // is passed on unchanged.
  fields.push_back(ResultField::number_of(
      "convergence_criterion", fit.sweeps == 0 ? -999.0 : fit.criterion));
  return fields;
}

// Takes the list label and the history's key separately, since they can differ ("alpha_vec" is
// read from "alpha"). The length is cut to the sweeps before the converging one, so a fit
// converging on its first sweep gives zero entries.
ResultField kept_history(const char* name, const FitResult& fit,
                         const char* history) {
  return ResultField::run(
      name, fit.history_of(history),
      static_cast<arma::uword>(fit.sweeps_before_converging()));
}

Rcpp::List linear_alpha_remap_list(const FitResult& fit) {
  return make_result_list(with_linear_ending(
      {
          ResultField::column("mu", fit.mu),
          ResultField::column("omega", fit.omega),
          kept_history("alpha_vec", fit, "alpha"),
          kept_history("mu_alpha_vec", fit, "mu_alpha"),
          kept_history("W_squared_vec", fit, "W_squared"),
          hyper_field(fit, "tau_alpha"),
          hyper_field(fit, "tau_b"),
      },
      fit));
}

// "tau_b" is looked up twice without a clash: its final value comes from the hyperparameters and
// "tau_b_vec" from the histories, which are separate containers.
Rcpp::List linear_gamma_hierarchy_list(const FitResult& fit) {
  return make_result_list(with_linear_ending(
      {
          ResultField::column("mu", fit.mu),
          ResultField::column("omega", fit.omega),
          ResultField::column("sigma", fit.sigma),
          hyper_field(fit, "tau_b"),
          kept_history("tau_b_vec", fit, "tau_b"),
          hyper_field(fit, "a_posterior_tau_b"),
          hyper_field(fit, "b_posterior_tau_b"),
      },
      fit));
}

// Unlike the linear lists, the histories go out whole, with zeros after the last recorded sweep
// and the converging sweep's entry kept. "iterations" still leaves that sweep out, so it is one
// less than the entries recorded when the fit converged.
Rcpp::List logistic_alpha_remap_list(const FitResult& fit) {
  return make_result_list({
      ResultField::column("mu", fit.mu),
      ResultField::column("sigma", fit.sigma),
      ResultField::column("omega", fit.omega),
      ResultField::column("omega_old", fit.omega_old),
      hyper_field(fit, "alpha"),
      hyper_field(fit, "tau_b"),
      ResultField::column("alpha_vec", fit.history_of("alpha")),
      ResultField::flag("converged", fit.converged),
      ResultField::count("iterations", fit.sweeps_before_converging()),
      ResultField::column("convg_crit_vec", fit.history_of("criterion")),
  });
}

}  // namespace

namespace dravik {

Rcpp::List routine_result_list(Model model, const FitResult& fit) {
  switch (model) {
    case Model::kLinearAlphaRemap:
      return linear_alpha_remap_list(fit);
    case Model::kLinearGammaHierarchy:
      return linear_gamma_hierarchy_list(fit);
    case Model::kLogisticAlphaRemap:
      return logistic_alpha_remap_list(fit);
    case Model::kLinearAdaptive:  // no routine of their own
    case Model::kLogisticAdaptive:
      return fit_result_list(fit);
  }
  throw std::logic_error("unknown model");
}

}  // namespace dravik

Rcpp::List fit_linear_alpha_remap(
    const arma::mat& X, const arma::vec& y, arma::vec mu, arma::vec omega,
    double c_pi, double d_pi, double mu_alpha, const double& tau_alpha,
    double tau_b, const double& tau_e, const IndexVector& update_order,
    const Count& max_iter, const double& tol) {
  // kNoCoefTol is NaN, which makes uses_coef_tol() false, so convergence rests on tol without the
  // coefficient test. The final 0 fits a list whose histories are cut to the sweeps run.
  const FitControl control = {max_iter, tol, kNoCoefTol, check_r_interrupt, 0};
  const LinearAlphaRemapPriors priors = {c_pi,      d_pi,  mu_alpha,
                                         tau_alpha, tau_b, tau_e};
  // mu and omega are this function's own copies, so moving them hands over the starting values
  // without copying again.
  return linear_alpha_remap_list(run_linear_alpha_remap(
      MatrixColumns(X), y, std::move(mu), std::move(omega), priors,
      update_order, control));
}

Rcpp::List fit_linear_gamma_hierarchy(
    const arma::mat& X, const arma::vec& y, arma::vec mu, arma::vec omega,
    double c_pi, double d_pi, double a_prior_tau_b, double b_prior_tau_b,
    const double& tau_e, const IndexVector& update_order,
    const Count& max_iter, const double& tol) {
  const FitControl control = {max_iter, tol, kNoCoefTol, check_r_interrupt, 0};
  const LinearGammaHierarchyPriors priors = {c_pi, d_pi, a_prior_tau_b,
                                             b_prior_tau_b, tau_e};
  return linear_gamma_hierarchy_list(run_linear_gamma_hierarchy(
      MatrixColumns(X), y, std::move(mu), std::move(omega), priors,
      update_order, control));
}

// The argument order differs from the linear routines: update_order comes before mu_alpha,
// tau_alpha and tau_b, and there is no tau_e.
Rcpp::List fit_logistic_alpha_remap(
    const arma::mat& X, const arma::vec& y, arma::vec mu, arma::vec omega,
    double c_pi, double d_pi, const IndexVector& update_order,
    double mu_alpha, const double& tau_alpha, double tau_b,
    const Count& max_iter, const double& tol) {
  // The list returns "alpha_vec" and "convg_crit_vec" max_iter rows long.
  const FitControl control = {max_iter, tol, kNoCoefTol, check_r_interrupt, 2};
  const LogisticAlphaRemapPriors priors = {c_pi, d_pi, mu_alpha, tau_alpha,
                                           tau_b, arma::vec(), 0};
  return logistic_alpha_remap_list(run_logistic_alpha_remap(
      MatrixColumns(X), y, std::move(mu), std::move(omega), priors,
      update_order, control));
}
