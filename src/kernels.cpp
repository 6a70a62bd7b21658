// Which table of column kernels the package uses: the widest one the
// processor can run, decided once when the shared library is loaded.
#include <cstring>

#include "kernels.h"

namespace dravik {

namespace {

bool processor_has_avx2_and_fma() {
#if DRAVIK_HAVE_AVX2_KERNELS
  // Other libraries' constructors may run before the one that fills the
  // compiler's CPU model; asking it to fill it first is always safe.
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
  return false;
#endif
}

const KernelTable* table_named(const char* name) {
  if (std::strcmp(name, "portable") == 0) return &portable_kernels();
#if DRAVIK_HAVE_AVX2_KERNELS
  if (std::strcmp(name, "avx2") == 0 && processor_has_avx2_and_fma()) {
    return &avx2_kernels();
  }
#endif
  return NULL;
}

const KernelTable* widest_kernels() {
  const KernelTable* avx2 = table_named("avx2");
  return avx2 != NULL ? avx2 : &portable_kernels();
}

}  // namespace

const KernelTable* kernels_in_use = widest_kernels();

const KernelTable& active_kernels() { return *kernels_in_use; }

const KernelTable* select_kernels(const char* name) {
  const KernelTable* table = table_named(name);
  if (table != NULL) kernels_in_use = table;
  return table;
}

bool kernels_runnable(const char* name) { return table_named(name) != NULL; }

}  // namespace dravik
