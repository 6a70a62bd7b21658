// What every .Call entry point wraps its work in.
//
// R leaves an error, an interrupt or a resumed jump by longjmp, which skips
// the destructors of every C++ object in the frames it crosses. So the
// work runs in two steps: run_guarded() runs the body and catches whatever
// it throws, every C++ object of the body unwound and destroyed by the time
// it returns a plain GuardedOutcome; then finish_guarded(), a frame that
// holds no C++ object, returns the result or hands R the error, interrupt
// or jump. An entry point reads
//
//   return guarded_call([&]() -> Rcpp::List { ... });  // by reference only
//
// (or runs the two steps itself) and so holds nothing with a destructor
// where R may jump.
#ifndef DRAVIK_CALL_GUARD_H
#define DRAVIK_CALL_GUARD_H

#include <type_traits>

#include "core.h"

namespace dravik {

enum GuardedEnd { kReturned, kInterrupted, kSignal, kResumeJump };

// How a guarded body ended, with its one R object: the list it returned,
// the condition (or message) to signal, or the token of the jump to
// resume (R_NilValue after an interrupt). `value` is on R's protection
// stack, once; finish_guarded() pops it.
struct GuardedOutcome {
  GuardedEnd end;
  SEXP value;
};

// The body seen through plain pointers: it stores its list in `result`.
typedef void (*GuardedBody)(void* body, Rcpp::RObject& result);

// Runs `body` (inside Rcpp's random-number scope when `rng_scope`) and
// catches everything it throws. Never throws and never lets R jump, bar an
// R allocation failing while an error condition is built.
GuardedOutcome run_guarded_body(GuardedBody body, void* data, bool rng_scope);

template <typename Body>
void call_body(void* body, Rcpp::RObject& result) {
  result = (*static_cast<Body*>(body))();
}

template <typename Body>
GuardedOutcome run_guarded(Body& body, bool rng_scope = true) {
  return run_guarded_body(&call_body<Body>, &body, rng_scope);
}

// Returns the list of a body that returned; otherwise signals the
// condition through base's stop() (`stop_sym`, looked up once by the entry
// point), signals the interrupt, or resumes the jump. Its frame holds no
// C++ object, so R's jumps skip nothing.
SEXP finish_guarded(SEXP stop_sym, GuardedOutcome outcome);

// Both steps for an entry point: `body` must capture by reference only, so
// that this frame too holds nothing R's jump would skip.
template <typename Body>
SEXP guarded_call(Body body, bool rng_scope = true) {
  static_assert(std::is_trivially_destructible<Body>::value,
                "a guarded body captures by reference only");
  static SEXP stop_sym = Rf_install("stop");
  const GuardedOutcome outcome = run_guarded(body, rng_scope);
  return finish_guarded(stop_sym, outcome);
}

}  // namespace dravik

#endif
