// The three model routines as their .Call entry points offer them: each
// runs its model and lays the fit out in that routine's own result list.
#ifndef DRAVIK_FIT_ROUTINES_H
#define DRAVIK_FIT_ROUTINES_H

#include "core.h"

Rcpp::List fit_linear_alpha_remap(
    const arma::mat& X, const arma::vec& y, arma::vec mu, arma::vec omega,
    double c_pi, double d_pi, double mu_alpha, const double& tau_alpha,
    double tau_b, const double& tau_e, const dravik::IndexVector& update_order,
    const dravik::Count& max_iter, const double& tol);

Rcpp::List fit_linear_gamma_hierarchy(
    const arma::mat& X, const arma::vec& y, arma::vec mu, arma::vec omega,
    double c_pi, double d_pi, double a_prior_tau_b, double b_prior_tau_b,
    const double& tau_e, const dravik::IndexVector& update_order,
    const dravik::Count& max_iter, const double& tol);

Rcpp::List fit_logistic_alpha_remap(
    const arma::mat& X, const arma::vec& y, arma::vec mu, arma::vec omega,
    double c_pi, double d_pi, const dravik::IndexVector& update_order,
    double mu_alpha, const double& tau_alpha, double tau_b,
    const dravik::Count& max_iter, const double& tol);

#endif
