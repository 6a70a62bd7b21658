// Independent fits of one design on threads: the components of an averaged
// fit (random orders, a prior grid) share the design (no copy of X) and
// each writes its result to its own slot, so results do not depend on the
// number of threads or on which thread ran what. Only the calling thread
// may reach R, through the poll it is handed; workers stop at their next
// visit once the shared stop flag is set.
#ifndef DRAVIK_PARALLEL_FITS_H
#define DRAVIK_PARALLEL_FITS_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include "core.h"

namespace dravik {

// What a worker's fit throws once the fits are stopped.
struct FitsStopped : std::runtime_error {
  FitsStopped() : std::runtime_error("the fits were stopped") {}
};

// The interrupt check handed to every worker's fit: throws FitsStopped
// once stop_fits() was called.
void check_fits_stopped();
void stop_fits(bool stop);

// Runs task(i, local) for i in [0, count) on `threads` worker threads, each
// with its own `local = make_local()` (a column source's per-fit state must
// not be shared). Meanwhile the calling thread runs poll() every 50 ms;
// when poll() returns false, the workers are stopped and this returns
// false. A task's exception stops the others and is rethrown here (the
// first in task order) once every worker has ended.
template <class MakeLocal, class Task>
bool run_parallel(std::size_t count, unsigned threads, MakeLocal make_local,
                  Task task, bool (*poll)()) {
  stop_fits(false);
  std::atomic<std::size_t> next(0);
  std::vector<std::exception_ptr> errors(count);
  std::exception_ptr setup_error;
  std::mutex lock;
  std::condition_variable ended;
  unsigned running = threads;
  auto work = [&]() {
    try {
      auto local = make_local();
      for (;;) {
        const std::size_t i = next++;
        if (i >= count) break;
        try {
          task(i, local);
        } catch (...) {
          errors[i] = std::current_exception();
          stop_fits(true);
        }
      }
    } catch (...) {
      std::lock_guard<std::mutex> g(lock);
      if (!setup_error) setup_error = std::current_exception();
      stop_fits(true);
    }
    std::lock_guard<std::mutex> g(lock);
    --running;
    ended.notify_one();
  };
  std::vector<std::thread> pool;
  pool.reserve(threads);
  for (unsigned t = 0; t < threads; ++t) {
    try {
      pool.emplace_back(work);
    } catch (const std::system_error&) {
      // The system gives no more threads: those started share the tasks
      // between them (each takes the next one left). A thread left joinable
      // by an escaping exception would end the process instead.
      std::lock_guard<std::mutex> g(lock);
      running -= threads - t;
      break;
    }
  }
  if (pool.empty()) {
    stop_fits(false);
    throw std::runtime_error("no thread could be started for the fits");
  }
  bool interrupted = false;
  {
    std::unique_lock<std::mutex> g(lock);
    while (running > 0) {
      ended.wait_for(g, std::chrono::milliseconds(50));
      if (running == 0 || interrupted) continue;
      g.unlock();
      if (!poll()) {
        interrupted = true;
        stop_fits(true);
      }
      g.lock();
    }
  }
  for (std::thread& t : pool) t.join();
  stop_fits(false);
  if (interrupted) return false;
  if (setup_error) std::rethrow_exception(setup_error);
  // the error that stopped the fits, not the stops it caused
  for (const std::exception_ptr& e : errors) {
    if (!e) continue;
    try {
      std::rethrow_exception(e);
    } catch (const FitsStopped&) {
      continue;
    }
  }
  return true;
}

}  // namespace dravik

#endif
