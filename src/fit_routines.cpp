#include "fit_routines.h"

#include "models.h"
#include "r_interrupt.h"
#include "r_results.h"

using namespace dravik;

namespace {

// The two linear lists report the criterion of the last sweep, or -999 when
// none ran, and keep no entry of the converging sweep in their histories.
double last_criterion(const FitResult& fit) {
  return fit.sweeps == 0 ? -999.0 : fit.criterion;
}

ResultField kept_history(const char* name, const FitResult& fit,
                         const char* history) {
  return ResultField::run(
      name, fit.history_of(history),
      static_cast<arma::uword>(fit.sweeps_before_converging()));
}

}  // namespace

Rcpp::List fit_linear_alpha_remap(
    const arma::mat& X, const arma::vec& y, arma::vec mu, arma::vec omega,
    double c_pi, double d_pi, double mu_alpha, const double& tau_alpha,
    double tau_b, const double& tau_e, const IndexVector& update_order,
    const Count& max_iter, const double& tol) {
  const FitControl control = {max_iter, tol, kNoCoefTol, check_r_interrupt, 0};
  const LinearAlphaRemapPriors priors = {c_pi,      d_pi,  mu_alpha,
                                         tau_alpha, tau_b, tau_e};
  const FitResult fit = run_linear_alpha_remap(
      X, y, std::move(mu), std::move(omega), priors, update_order, control);
  return make_result_list({
      ResultField::column("mu", fit.mu),
      ResultField::column("omega", fit.omega),
      kept_history("alpha_vec", fit, "alpha"),
      kept_history("mu_alpha_vec", fit, "mu_alpha"),
      kept_history("W_squared_vec", fit, "W_squared"),
      ResultField::number_of("tau_alpha", fit.hyper_of("tau_alpha")),
      ResultField::number_of("tau_b", fit.hyper_of("tau_b")),
      ResultField::number_of("c_pi_p", fit.hyper_of("c_pi_p")),
      ResultField::number_of("d_pi_p", fit.hyper_of("d_pi_p")),
      ResultField::flag("converged", fit.converged),
      ResultField::count("iterations", fit.sweeps_before_converging()),
      ResultField::number_of("convergence_criterion", last_criterion(fit)),
  });
}

Rcpp::List fit_linear_gamma_hierarchy(
    const arma::mat& X, const arma::vec& y, arma::vec mu, arma::vec omega,
    double c_pi, double d_pi, double a_prior_tau_b, double b_prior_tau_b,
    const double& tau_e, const IndexVector& update_order,
    const Count& max_iter, const double& tol) {
  const FitControl control = {max_iter, tol, kNoCoefTol, check_r_interrupt, 0};
  const LinearGammaHierarchyPriors priors = {c_pi, d_pi, a_prior_tau_b,
                                             b_prior_tau_b, tau_e};
  const FitResult fit = run_linear_gamma_hierarchy(
      X, y, std::move(mu), std::move(omega), priors, update_order, control);
  return make_result_list({
      ResultField::column("mu", fit.mu),
      ResultField::column("omega", fit.omega),
      ResultField::column("sigma", fit.sigma),
      ResultField::number_of("tau_b", fit.hyper_of("tau_b")),
      kept_history("tau_b_vec", fit, "tau_b"),
      ResultField::number_of("a_posterior_tau_b",
                             fit.hyper_of("a_posterior_tau_b")),
      ResultField::number_of("b_posterior_tau_b",
                             fit.hyper_of("b_posterior_tau_b")),
      ResultField::number_of("c_pi_p", fit.hyper_of("c_pi_p")),
      ResultField::number_of("d_pi_p", fit.hyper_of("d_pi_p")),
      ResultField::flag("converged", fit.converged),
      ResultField::count("iterations", fit.sweeps_before_converging()),
      ResultField::number_of("convergence_criterion", last_criterion(fit)),
  });
}

Rcpp::List fit_logistic_alpha_remap(
    const arma::mat& X, const arma::vec& y, arma::vec mu, arma::vec omega,
    double c_pi, double d_pi, const IndexVector& update_order,
    double mu_alpha, const double& tau_alpha, double tau_b,
    const Count& max_iter, const double& tol) {
  // The list returns "alpha_vec" and "convg_crit_vec" max_iter rows long.
  const FitControl control = {max_iter, tol, kNoCoefTol, check_r_interrupt, 2};
  const LogisticAlphaRemapPriors priors = {c_pi, d_pi, mu_alpha, tau_alpha,
                                           tau_b};
  const FitResult fit = run_logistic_alpha_remap(
      X, y, std::move(mu), std::move(omega), priors, update_order, control);
  return make_result_list({
      ResultField::column("mu", fit.mu),
      ResultField::column("sigma", fit.sigma),
      ResultField::column("omega", fit.omega),
      ResultField::column("omega_old", fit.omega_old),
      ResultField::number_of("alpha", fit.hyper_of("alpha")),
      ResultField::number_of("tau_b", fit.hyper_of("tau_b")),
      ResultField::column("alpha_vec", fit.history_of("alpha")),
      ResultField::flag("converged", fit.converged),
      ResultField::count("iterations", fit.sweeps_before_converging()),
      ResultField::column("convg_crit_vec", fit.history_of("criterion")),
  });
}
