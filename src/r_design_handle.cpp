/*
 * Puts a design's storage into a heap-allocated DesignHandle that R owns through an external
 * pointer, and finds it again from later arguments. open_design_handle() fills it, maps a file if
 * there is one and registers close_design() as finalizer; opened_design() recovers the address.
 * Both sides share the tag from handle_tag().
 */
#include "r_design_handle.h"

#include "call_guard.h"
#include "r_gram.h"

namespace dravik {

namespace {

SEXP handle_tag() {
  static SEXP tag = Rf_install("dravik_design");
  return tag;
}

DesignHandle* handle_address(SEXP handle, bool alone) {
  // The tag is compared before the cast below, since another package's external pointer would hold
  // an address of another type.
  if (TYPEOF(handle) != EXTPTRSXP || R_ExternalPtrTag(handle) != handle_tag()) {
    throw std::invalid_argument("design field `handle` is malformed");
  }
  DesignHandle* opened = static_cast<DesignHandle*>(R_ExternalPtrAddr(handle));
  if (opened == NULL && alone) {
    throw std::invalid_argument(
        "this opened design was restored from a saved session or sent to "
        "another process, where it holds nothing: open the design again");
  }
  return opened;
}

void close_design(SEXP handle) {
  DesignHandle* opened = static_cast<DesignHandle*>(R_ExternalPtrAddr(handle));
  if (opened == NULL) return;
  // Cleared before the delete, so a second call finds NULL and returns.
  R_ClearExternalPtr(handle);
  delete opened;
}

}  // namespace

DesignHandle* opened_design(SEXP design) {
  if (TYPEOF(design) == EXTPTRSXP) return handle_address(design, true);
  SEXP handle = list_element(design, "handle");
  if (handle == R_NilValue) return NULL;
  return handle_address(handle, false);
}

Rcpp::RObject open_design_handle(SEXP design) {
  std::unique_ptr<DesignHandle> opened(new DesignHandle());
  if (is_gram_design(design)) {
    // summary statistics: only a matrix in a file is worth opening
    const GramStorage gram = read_gram(design);
    DesignDescription& s = opened->storage;
    s.kind = "gram";
    s.x = s.i = s.p = s.table = R_NilValue;
    s.n = s.p_raw = gram.p_raw;
    s.path = gram_path(design);
    if (!s.path.empty()) {
      const double p = static_cast<double>(s.p_raw);
      opened->file.reset(new MappedFile(s.path, p * p * 8.0));
    }
  } else {
    read_storage(design, opened->storage);
  }
  const DesignDescription& s = opened->storage;
  if (s.kind == "file" || s.kind == "file_codes") {
    // The size is a double: 50,000 rows by 100,000 columns take 4e10 bytes as doubles and 5e9 as
    // codes, both past 32 bits.
    opened->file.reset(new MappedFile(
        s.path, static_cast<double>(s.n) * static_cast<double>(s.p_raw) *
                    (s.kind == "file" ? 8.0 : 1.0)));
  }
  Rcpp::RObject handle(R_MakeExternalPtr(opened.get(), handle_tag(), design));
  // Ownership passes to the external pointer here; until then an exception frees the handle
  // through `opened`.
  opened.release();
  // TRUE asks R to run the finalizer at a normal exit too.
  R_RegisterCFinalizerEx(handle, close_design, TRUE);
  return handle;
}

}  // namespace dravik

using namespace dravik;

// Opens the storage described by the list `design` (open_design_handle()).
extern "C" SEXP _dravik_design_open(SEXP design) {
  return guarded_call(
      [&]() -> Rcpp::RObject { return open_design_handle(design); }, false);
}
