// See effect_rounds.h. The arithmetic follows the single-effect regression
// of R/single_effect.R at a given prior variance.

#include "effect_rounds.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

namespace dravik {

namespace {

// The logistic likelihood to second order about the current linear
// predictor eta = b0 + total, as a Newton step takes it: weights p (1 - p)
// (times the rows' binomial weights) and working response eta + (y - p) /
// (p (1 - p)). Not the quadratic bound at xi: its curvature exceeds the
// likelihood's away from eta = 0, and it is tight only at the eta it was
// taken at, so a member other than the one the effect sits on was judged
// on a looser bound and the effect clung to its seed. A row whose p has
// rounded to 0 or 1 keeps a tiny weight, so its working response stays
// finite (its product with the weight is what the sums read).
void likelihood_expansion(const RoundsData& data, double b0,
                          const arma::vec& total, arma::vec& z,
                          arma::vec& w) {
  for (arma::uword i = 0; i < z.n_elem; ++i) {
    const double eta = b0 + total[i];
    const double p = 1 / (1 + std::exp(-eta));
    const double curvature = std::max(p * (1 - p), 1e-12);
    z[i] = eta + (data.y[i] - p) / curvature;
    w[i] = curvature * data.row_weights[i];
  }
}

// The single-effect posterior over an effect's members at prior variance
// v, from xtr = Z_m'W r and xtx = Z_m'W Z_m; with `absent` (or v = 0) the
// effect is absent: alpha the prior, moments 0.
void single_effect(RoundEffect& e, const arma::vec& xtr, const arma::vec& xtx,
                   double tau, double v) {
  const arma::uword m = xtr.n_elem;
  arma::vec prior(m);
  double total = 0;
  for (arma::uword j = 0; j < m; ++j) {
    prior[j] = xtx[j] > 0 ? e.prior[j] : 0;
    total += prior[j];
  }
  e.mu.zeros(m);
  e.mu2.zeros(m);
  e.log_bf = 0;
  if (total <= 0) {
    e.alpha.zeros(m);
    e.v = 0;
    return;
  }
  prior /= total;
  e.v = v;
  if (v <= 0) {
    e.alpha = prior;
    e.v = 0;
    return;
  }
  arma::vec lbf(m, arma::fill::zeros);
  double top = -std::numeric_limits<double>::infinity();
  for (arma::uword j = 0; j < m; ++j) {
    if (xtx[j] > 0) {
      const double s2 = 1 / (tau * xtx[j]);
      const double z2 = tau * xtr[j] * xtr[j] / xtx[j];
      lbf[j] = 0.5 * std::log(s2 / (s2 + v)) + 0.5 * z2 * v / (v + s2);
    }
    if (prior[j] > 0) top = std::max(top, lbf[j] + std::log(prior[j]));
  }
  double sum = 0;
  for (arma::uword j = 0; j < m; ++j) {
    if (prior[j] > 0) sum += std::exp(lbf[j] + std::log(prior[j]) - top);
  }
  e.log_bf = top + std::log(sum);
  e.alpha.zeros(m);
  for (arma::uword j = 0; j < m; ++j) {
    if (prior[j] > 0) {
      e.alpha[j] = std::exp(lbf[j] + std::log(std::max(prior[j], 1e-300)) -
                            e.log_bf);
    }
    if (xtx[j] > 0) {
      const double post_var = v / (1 + tau * xtx[j] * v);
      e.mu[j] = post_var * tau * xtr[j];
      e.mu2[j] = e.mu[j] * e.mu[j] + post_var;
    }
  }
}

// Z_m (alpha o mu) over the members where it is not 0.
void effect_product(const RoundsData& data, RoundEffect& e) {
  e.xb.zeros(data.z.n_rows);
  for (arma::uword j = 0; j < e.at.n_elem; ++j) {
    const double b = e.alpha[j] * e.mu[j];
    if (b != 0) e.xb += data.z.col(e.at[j]) * b;
  }
}

arma::vec fitted_total(const RoundsData& data, const RoundsState& state) {
  arma::vec total = data.fitted_bg;
  for (const RoundEffect& e : state.effects) total += e.xb;
  return total;
}

// The variance the effects leave in the linear predictor, per row:
// (Z o Z) var less each effect's squared mean part, var the coefficients'
// variances summed over the effects and the background.
arma::vec predictor_spread(const RoundsData& data, const RoundsState& state) {
  arma::vec own(data.background_var.n_elem, arma::fill::zeros);
  arma::vec out = data.background_squares;
  for (const RoundEffect& e : state.effects) {
    for (arma::uword j = 0; j < e.at.n_elem; ++j) {
      own[e.at[j]] += e.alpha[j] * e.mu2[j];
    }
    out -= e.xb % e.xb;
  }
  // the members' part of (Z o Z) var: their variance beyond the background
  for (arma::uword c = 0; c < own.n_elem; ++c) {
    if (own[c] != 0) out += arma::square(data.z.col(c)) * own[c];
  }
  return out;
}

double expected_rss(const RoundsData& data, const RoundsState& state,
                    const arma::vec& total) {
  double rss = arma::accu(arma::square(data.y - total)) + data.background_rss;
  for (const RoundEffect& e : state.effects) {
    double part = 0;
    for (arma::uword j = 0; j < e.at.n_elem; ++j) {
      part += data.xtx[e.at[j]] * e.alpha[j] * e.mu2[j];
    }
    rss += part - arma::dot(e.xb, e.xb);
  }
  return rss;
}

arma::vec bound_xi(const RoundsData& data, const RoundsState& state,
                   const arma::vec& total) {
  const arma::vec eta = state.b0 + total;
  const arma::vec extra = arma::clamp(predictor_spread(data, state), 0,
                                      std::numeric_limits<double>::max());
  return arma::sqrt(eta % eta + extra);
}

void effect_rounds(const RoundsData& data, RoundsState& state, int max_rounds,
                   double tol, InterruptCheck check) {
  const arma::uword n = data.y.n_elem;
  state.converged = state.effects.empty();
  int rounds = 0;
  arma::vec z = data.y, w(n, arma::fill::ones), xtx = data.xtx;
  while (!state.converged && rounds < max_rounds) {
    if (check != NULL) check();
    ++rounds;
    arma::vec total = fitted_total(data, state);
    if (data.logistic) {
      likelihood_expansion(data, state.b0, total, z, w);
      for (arma::uword c = 0; c < data.z.n_cols; ++c) {
        xtx[c] = arma::dot(arma::square(data.z.col(c)), w);
      }
    }
    double change = 0;
    for (RoundEffect& e : state.effects) {
      arma::vec r = z - state.b0 - total + e.xb;
      if (data.logistic) r %= w;
      arma::vec xtr(e.at.n_elem), xtx_m(e.at.n_elem);
      for (arma::uword j = 0; j < e.at.n_elem; ++j) {
        xtr[j] = arma::dot(data.z.col(e.at[j]), r);
        xtx_m[j] = xtx[e.at[j]];
      }
      const arma::vec before = e.alpha;
      const double tau = data.logistic ? 1 : state.tau;
      single_effect(e, xtr, xtx_m, tau, data.v);
      // at a given prior variance, an effect the data favour less than no
      // effect at all is absent, unless its existence is weighed apart
      if (!data.weighed && e.v > 0 && e.log_bf <= 0) {
        single_effect(e, xtr, xtx_m, tau, 0);
      }
      total -= e.xb;
      effect_product(data, e);
      total += e.xb;
      change = std::max(change, arma::abs(e.alpha - before).max());
    }
    if (data.logistic) {
      state.b0 = arma::dot(w, z - total) / arma::accu(w);
    } else {
      state.tau = data.observations / expected_rss(data, state, total);
    }
    state.converged = change < tol;
  }
  state.rounds += rounds;
}

double effect_divergence(const RoundEffect& e) {
  if (e.v <= 0) return 0;
  const double prior_total = arma::accu(e.prior);
  double out = 0;
  for (arma::uword j = 0; j < e.at.n_elem; ++j) {
    const double a = e.alpha[j];
    if (!(a > 0)) continue;
    const double s2 = std::max(e.mu2[j] - e.mu[j] * e.mu[j], 1e-300);
    out += a * (std::log(a / (e.prior[j] / prior_total)) +
                0.5 * (std::log(e.v / s2) + e.mu2[j] / e.v - 1));
  }
  return out;
}

// The evidence lower bound of the effects given the background (see
// effects_bound() in R/shared_inclusion.R for its terms).
double effects_bound(const RoundsData& data, const RoundsState& state) {
  const arma::vec total = fitted_total(data, state);
  double fit = 0;
  if (data.logistic) {
    const arma::vec eta = state.b0 + total;
    const arma::vec xi = bound_xi(data, state, total);
    for (arma::uword i = 0; i < eta.n_elem; ++i) {
      fit += data.row_weights[i] * (-std::log1p(std::exp(-xi[i])) +
                                    (data.y[i] - 0.5) * eta[i] - xi[i] / 2);
    }
  } else {
    const double n = data.y.n_elem;
    fit = -n / 2 * std::log(expected_rss(data, state, total) / n);
  }
  for (const RoundEffect& e : state.effects) fit -= effect_divergence(e);
  return fit;
}

// sum_j min(alpha_aj, alpha_bj) over the members both can sit on.
double shared_alpha(const RoundEffect& a, const RoundEffect& b) {
  double out = 0;
  arma::uword i = 0, j = 0;
  while (i < a.at.n_elem && j < b.at.n_elem) {
    if (a.at[i] < b.at[j]) {
      ++i;
    } else if (b.at[j] < a.at[i]) {
      ++j;
    } else {
      out += std::min(a.alpha[i], b.alpha[j]);
      ++i;
      ++j;
    }
  }
  return out;
}

// A pair is named by the columns its effects are most likely on.
std::pair<arma::uword, arma::uword> pair_key(const RoundEffect& a,
                                             const RoundEffect& b) {
  const arma::uword ka = a.at[a.alpha.index_max()];
  const arma::uword kb = b.at[b.alpha.index_max()];
  return std::make_pair(std::min(ka, kb), std::max(ka, kb));
}

}  // namespace

void settle_effects(const RoundsData& data, RoundsState& state,
                    int max_rounds, double tol, InterruptCheck check) {
  effect_rounds(data, state, max_rounds, tol, check);
  // Two effects may settle sharing one signal, each carrying part of it:
  // for each pair whose inclusion overlaps by more than half, the weaker
  // is dropped and the rest refitted, kept if the bound does not fall.
  std::vector<std::pair<arma::uword, arma::uword>> tried;
  for (;;) {
    std::vector<RoundEffect>& effects = state.effects;
    effects.erase(std::remove_if(effects.begin(), effects.end(),
                                 [](const RoundEffect& e) { return !(e.v > 0); }),
                  effects.end());
    bool found = false;
    arma::uword weaker = 0;
    std::pair<arma::uword, arma::uword> key;
    for (arma::uword k = 0; k + 1 < effects.size() && !found; ++k) {
      for (arma::uword l = k + 1; l < effects.size() && !found; ++l) {
        key = pair_key(effects[k], effects[l]);
        if (shared_alpha(effects[k], effects[l]) > 0.5 &&
            std::find(tried.begin(), tried.end(), key) == tried.end()) {
          found = true;
          weaker = effects[k].log_bf < effects[l].log_bf ? k : l;
        }
      }
    }
    if (!found) return;
    tried.push_back(key);
    RoundsState candidate = state;
    candidate.effects.erase(candidate.effects.begin() + weaker);
    effect_rounds(data, candidate, max_rounds, tol, check);
    if (effects_bound(data, candidate) >= effects_bound(data, state)) {
      state = std::move(candidate);
      tried.clear();
    }
  }
}

}  // namespace dravik
