// The catch clauses of every entry point: C++ exceptions become R
// conditions (or an R interrupt, or a resumed R jump), and Rcpp's
// random-number scope brackets the call.

#include "call_guard.h"

#include <typeinfo>

namespace dravik {

namespace {

SEXP base_function(const char* name) {
  return Rf_findFun(Rf_install(name), R_BaseNamespace);
}

// The call of the R function that evaluated .Call. sys.calls() evaluated
// straight in the global environment sees no frame, so we evaluate
// evalq(sys.calls(), .GlobalEnv) with base's own functions and take the
// call just before the frames of that evaluation.
SEXP caller_call() {
  static SEXP evalq_fun = base_function("evalq");
  static SEXP sys_calls_fun = base_function("sys.calls");
  Rcpp::Shield<SEXP> inner(Rf_lang1(sys_calls_fun));
  Rcpp::Shield<SEXP> expr(Rf_lang3(evalq_fun, inner, R_GlobalEnv));
  int failed = 0;
  SEXP calls = R_tryEvalSilent(expr, R_BaseEnv, &failed);
  if (failed || calls == NULL) return R_NilValue;
  Rcpp::Shield<SEXP> guard(calls);
  SEXP caller = R_NilValue;
  bool found = false;
  for (SEXP cur = calls; cur != R_NilValue; cur = CDR(cur)) {
    SEXP call = CAR(cur);
    if (TYPEOF(call) == LANGSXP && CAR(call) == evalq_fun) {
      found = true;
      break;
    }
    caller = call;
  }
  // At top level there is no caller: report the sys.calls() call itself.
  if (!found || caller == R_NilValue) return Rf_lang1(Rf_install("sys.calls"));
  return caller;
}

std::string exception_class(const std::exception& ex) {
  std::string name = typeid(ex).name();
  if (!name.empty() && name[0] == '*') name.erase(0, 1);
  return demangle(name);
}

SEXP condition_from(const std::exception& ex, bool include_call) {
  Rcpp::Shelter<SEXP> shelter;
  SEXP call = R_NilValue;
  SEXP cppstack = R_NilValue;
  if (include_call) {
    call = shelter(caller_call());
    cppstack = shelter(rcpp_get_stack_trace());
  }
  SEXP classes = shelter(get_exception_classes(exception_class(ex)));
  SEXP condition =
      shelter(make_condition(ex.what(), call, cppstack, classes));
  rcpp_set_stack_trace(R_NilValue);
  return condition;
}

// A condition for the error of `ex`, or, if building it fails (memory),
// its bare message, which stop() still turns into an error. Nothing thrown
// may leave an entry point: that would end the R process.
SEXP condition_or_message(const std::exception& ex, bool include_call) {
  try {
    return condition_from(ex, include_call);
  } catch (...) {
    return Rf_mkString(ex.what());
  }
}

SEXP enter_rng_scope(void*) {
  Rcpp::internal::enterRNGScope();
  return R_NilValue;
}

SEXP leave_rng_scope(void*) {
  Rcpp::internal::exitRNGScope();
  return R_NilValue;
}

// Rcpp's random-number scope, entered and left under unwind protection:
// R raises errors on a corrupt .Random.seed (and on a locked one when it
// stores the state back), and such an error must unwind our frames as a
// C++ exception instead of jumping over them.
class RandomNumberScope {
 public:
  RandomNumberScope() { Rcpp::unwindProtect(enter_rng_scope, NULL); }
  // Leaves the scope on the normal path, where R's error is the outcome.
  void leave() {
    active_ = false;
    Rcpp::unwindProtect(leave_rng_scope, NULL);
  }
  ~RandomNumberScope() {
    if (!active_) return;
    // The call is already failing; an R error from storing the state back
    // cannot be reported as well, so its jump is dropped.
    try {
      Rcpp::unwindProtect(leave_rng_scope, NULL);
    } catch (Rcpp::LongjumpException& ex) {
      R_ReleaseObject(ex.token);
    } catch (...) {
    }
  }

 private:
  bool active_ = true;
};

// `value` pushed on R's protection stack, for finish_guarded() to pop.
GuardedOutcome protected_outcome(GuardedEnd end, SEXP value) {
  PROTECT(value);
  GuardedOutcome outcome = {end, value};
  return outcome;
}

}  // namespace

GuardedOutcome run_guarded_body(GuardedBody body, void* data,
                                bool rng_scope) {
  try {
    Rcpp::RObject result;
    if (rng_scope) {
      RandomNumberScope scope;
      body(data, result);
      scope.leave();
    } else {
      body(data, result);
    }
    return protected_outcome(kReturned, result);
  } catch (Rcpp::internal::InterruptedException&) {
    return protected_outcome(kInterrupted, R_NilValue);
  } catch (Rcpp::LongjumpException& ex) {
    return protected_outcome(kResumeJump, ex.token);
  } catch (Rcpp::exception& ex) {
    try {
      ex.copy_stack_trace_to_r();
    } catch (...) {
    }
    return protected_outcome(kSignal,
                             condition_or_message(ex, ex.include_call()));
  } catch (std::exception& ex) {
    return protected_outcome(kSignal, condition_or_message(ex, true));
  } catch (...) {
    static const char* const kUnknown = "c++ exception (unknown reason)";
    SEXP condition;
    try {
      condition = string_to_try_error(kUnknown);
    } catch (...) {
      condition = Rf_mkString(kUnknown);
    }
    return protected_outcome(kSignal, condition);
  }
}

SEXP finish_guarded(SEXP stop_sym, GuardedOutcome outcome) {
  switch (outcome.end) {
    case kReturned:
      UNPROTECT(1);
      return outcome.value;
    case kInterrupted:
      UNPROTECT(1);
      Rf_onintr();
      // R had interrupts suspended and only noted this one as pending
      return R_NilValue;
    case kResumeJump:
      // the token stays preserved until resumeJump() releases it
      UNPROTECT(1);
      Rcpp::internal::resumeJump(outcome.value);
      return R_NilValue;
    case kSignal: {
      SEXP expr = PROTECT(Rf_lang2(stop_sym, outcome.value));
      Rf_eval(expr, R_BaseEnv);
      UNPROTECT(2);
      return R_NilValue;
    }
  }
  return R_NilValue;
}

}  // namespace dravik
