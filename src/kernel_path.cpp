// .Call entry point that reports, and for tests and benchmarks switches,
// the column kernels in use. Internal: no R function exports it.
#include <R.h>
#include <Rinternals.h>

#include "kernel_table.h"

namespace {

// The names of the kernel tables this build has and this processor runs.
SEXP runnable_names() {
  const char* names[] = {"portable", "avx2"};
  int count = 0;
  for (int i = 0; i < 2; ++i) count += dravik::kernels_runnable(names[i]);
  SEXP out = PROTECT(Rf_allocVector(STRSXP, count));
  int at = 0;
  for (int i = 0; i < 2; ++i) {
    if (dravik::kernels_runnable(names[i])) {
      SET_STRING_ELT(out, at++, Rf_mkChar(names[i]));
    }
  }
  UNPROTECT(1);
  return out;
}

}  // namespace

// With path NULL: the name of the kernels in use. With path a name: switch
// to those kernels and return the name of the previous ones. Either way the
// result carries attribute "available", the names that can be switched to.
extern "C" SEXP _dravik_kernel_path(SEXP path) {
  const char* previous = dravik::active_kernels().name;
  if (path != R_NilValue) {
    if (TYPEOF(path) != STRSXP || XLENGTH(path) != 1 ||
        STRING_ELT(path, 0) == NA_STRING) {
      Rf_error("`path` must be NULL or one string, not a %s of length %lld.",
               Rf_type2char(TYPEOF(path)), (long long)XLENGTH(path));
    }
    const char* name = CHAR(STRING_ELT(path, 0));
    if (dravik::select_kernels(name) == NULL) {
      Rf_error("`path` must name kernels this processor can run (%s), not "
               "\"%s\".",
               dravik::kernels_runnable("avx2") ? "\"portable\" or \"avx2\""
                                                : "\"portable\"",
               name);
    }
  }
  SEXP out = PROTECT(Rf_mkString(previous));
  Rf_setAttrib(out, Rf_install("available"), runnable_names());
  UNPROTECT(1);
  return out;
}
