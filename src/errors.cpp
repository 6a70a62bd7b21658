/*
 * Fixed messages are constants that callers throw themselves, while a shape mismatch goes through
 * a function that builds its text from the operands' sizes and throws std::logic_error.
 */
#include "errors.h"

#include <stdexcept>
#include <string>

namespace dravik {

// The extern declarations in errors.h give these const pointers external linkage.
const char* const kIndexOutOfBounds = "Mat::operator(): index out of bounds";
const char* const kColumnOutOfBounds = "Mat::col(): index out of bounds";
const char* const kSizeTooLarge =
    "Mat::init(): requested size is too large; suggest to enable "
    "ARMA_64BIT_WORD";

void throw_size_mismatch(const char* op, arma::uword r1, arma::uword c1,
                         arma::uword r2, arma::uword c2) {
  throw std::logic_error(std::string(op) +
                         ": incompatible matrix dimensions: " +
                         std::to_string(r1) + "x" + std::to_string(c1) +
                         " and " + std::to_string(r2) + "x" +
                         std::to_string(c2));
}

}  // namespace dravik
