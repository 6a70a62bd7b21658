// The error texts that the core raises, worded as the matrix library words
// its own checks, so that a caller sees one style whichever check fired.
#ifndef DRAVIK_ERRORS_H
#define DRAVIK_ERRORS_H

#include "core.h"

namespace dravik {

// "<op>: incompatible matrix dimensions: <r1>x<c1> and <r2>x<c2>"
[[noreturn]] void throw_size_mismatch(const char* op, arma::uword r1,
                                      arma::uword c1, arma::uword r2,
                                      arma::uword c2);

extern const char* const kIndexOutOfBounds;   // element read past the end
extern const char* const kColumnOutOfBounds;  // column index >= p
extern const char* const kSizeTooLarge;       // 2^32 elements or more

}  // namespace dravik

#endif
