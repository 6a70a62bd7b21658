// Armadillo with a guard on large allocations. Linux grants almost any
// request (overcommit) and kills the process later, when the pages are
// touched; a fit that cannot have its memory must end in an R error
// instead. Include this header, never <RcppArmadillo.h> directly: Makevars
// routes every Armadillo allocation to dravik_arma_acquire(), so a source
// that reaches Armadillo without this declaration does not compile.
#ifndef DRAVIK_MEMORY_GUARD_H
#define DRAVIK_MEMORY_GUARD_H

#include <cstddef>
#include <cstdlib>

// Armadillo's allocator: NULL (which Armadillo reports as std::bad_alloc)
// for a block that the system cannot back. Blocks are released with free().
void* dravik_arma_acquire(std::size_t n_bytes);

#ifndef ARMA_ALIEN_MEM_ALLOC_FUNCTION
#define ARMA_ALIEN_MEM_ALLOC_FUNCTION dravik_arma_acquire
#define ARMA_ALIEN_MEM_FREE_FUNCTION free
#endif

#include <RcppArmadillo.h>

namespace dravik {

// Requests below this size are granted without looking: the check reads
// /proc, and a small block cannot be what brings the system down.
const double kGuardedBytes = 64.0 * 1024 * 1024;

// Bytes the system can still back: available RAM plus free swap, lowered to
// what the memory cgroup of the process still allows. Infinity where the
// platform does not say (no overcommit killer to fear there).
double available_memory();

// Throws std::bad_alloc if a request of `bytes` (from kGuardedBytes on)
// exceeds available_memory(). Call it before allocating, and write the
// block at once so that the next check counts it.
void ensure_memory(double bytes);

}  // namespace dravik

#endif
