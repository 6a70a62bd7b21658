#include "parallel_fits.h"

namespace dravik {

namespace {
// Set by the thread that polls R, read by the workers at every visit: the
// one state the fits on threads share.
std::atomic<bool> stopped(false);
}  // namespace

void check_fits_stopped() {
  if (stopped.load(std::memory_order_relaxed)) throw FitsStopped();
}

void stop_fits(bool stop) { stopped.store(stop); }

}  // namespace dravik
