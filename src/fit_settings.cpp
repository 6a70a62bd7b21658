#include "fit_settings.h"

namespace dravik {

FitResult run_model(const arma::mat& X, const arma::vec& y,
                    FitSettings settings) {
  return run_model(MatrixColumns(X), y, std::move(settings));
}

}  // namespace dravik
