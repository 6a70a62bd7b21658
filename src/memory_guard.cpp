#include "memory_guard.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <string>

namespace dravik {

namespace {

const double kUnknown = std::numeric_limits<double>::infinity();

#if defined(__linux__)

// The value after `key` in a "key value" file such as /proc/meminfo or a
// cgroup's memory.stat; negative if absent.
double field_of(const std::string& path, const char* key) {
  std::FILE* f = std::fopen(path.c_str(), "r");
  if (f == NULL) return -1.0;
  const std::size_t key_len = std::strlen(key);
  char line[512];
  double value = -1.0;
  while (std::fgets(line, sizeof line, f) != NULL) {
    if (std::strncmp(line, key, key_len) == 0 &&
        std::sscanf(line + key_len, "%lf", &value) == 1) {
      break;
    }
  }
  std::fclose(f);
  return value;
}

// The number a one-value file holds; negative if absent or "max".
double number_in(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "r");
  if (f == NULL) return -1.0;
  double value = -1.0;
  if (std::fscanf(f, "%lf", &value) != 1) value = -1.0;
  std::fclose(f);
  return value;
}

// What a cgroup directory still allows: its limit less its usage, counting
// the inactive page cache as free because the kernel reclaims it before it
// kills anything.
double cgroup_dir_headroom(const std::string& dir, bool v2) {
  const double limit =
      number_in(dir + (v2 ? "/memory.max" : "/memory.limit_in_bytes"));
  // cgroup v1 writes "no limit" as a number near 2^63.
  if (limit < 0 || limit >= 4.0e18) return kUnknown;
  const double usage =
      number_in(dir + (v2 ? "/memory.current" : "/memory.usage_in_bytes"));
  if (usage < 0) return kUnknown;
  double cache = field_of(dir + "/memory.stat",
                          v2 ? "inactive_file " : "total_inactive_file ");
  if (cache < 0) cache = 0;
  return limit - usage + cache;
}

// The tightest headroom over the memory cgroup of this process and its
// ancestors, under the v2 (unified) or the v1 memory hierarchy.
double cgroup_headroom() {
  std::FILE* f = std::fopen("/proc/self/cgroup", "r");
  if (f == NULL) return kUnknown;
  double headroom = kUnknown;
  char line[4096];
  while (std::fgets(line, sizeof line, f) != NULL) {
    // "hierarchy-id:controllers:path"
    std::string entry(line);
    if (!entry.empty() && entry.back() == '\n') entry.pop_back();
    const std::size_t a = entry.find(':');
    const std::size_t b = a == std::string::npos ? a : entry.find(':', a + 1);
    if (b == std::string::npos) continue;
    const std::string controllers = entry.substr(a + 1, b - a - 1);
    const std::string path = entry.substr(b + 1);
    const bool v2 = controllers.empty();
    const bool v1 = ("," + controllers + ",").find(",memory,") !=
                    std::string::npos;
    if (!v1 && !v2) continue;
    const std::string root = v2 ? "/sys/fs/cgroup" : "/sys/fs/cgroup/memory";
    std::string dir = root + (path == "/" ? "" : path);
    for (;;) {
      const double h = cgroup_dir_headroom(dir, v2);
      if (h < headroom) headroom = h;
      if (dir.size() <= root.size()) break;
      dir.erase(dir.rfind('/'));
    }
  }
  std::fclose(f);
  return headroom;
}

double system_available() {
  double available = field_of("/proc/meminfo", "MemAvailable:");
  if (available < 0) {
    // Kernels before 3.14 do not estimate it; free plus cache is close.
    available = field_of("/proc/meminfo", "MemFree:");
    if (available < 0) return kUnknown;
    const double cached = field_of("/proc/meminfo", "Cached:");
    if (cached > 0) available += cached;
  }
  const double swap = field_of("/proc/meminfo", "SwapFree:");
  if (swap > 0) available += swap;
  return available * 1024.0;  // the file counts kB
}

#endif

}  // namespace

double available_memory() {
#if defined(__linux__)
  const double system = system_available();
  const double cgroup = cgroup_headroom();
  return cgroup < system ? cgroup : system;
#else
  return kUnknown;
#endif
}

void ensure_memory(double bytes) {
  if (bytes >= kGuardedBytes && bytes > available_memory()) {
    throw std::bad_alloc();
  }
}

}  // namespace dravik

void* dravik_arma_acquire(std::size_t n_bytes) {
  const double bytes = static_cast<double>(n_bytes);
  if (bytes >= dravik::kGuardedBytes) {
    try {
      if (bytes > dravik::available_memory()) return NULL;
    } catch (...) {
      return NULL;
    }
  }
  void* block = NULL;
#if defined(_WIN32)
  block = std::malloc(n_bytes);
#else
  // Armadillo's own alignment for the vectorised kernels.
  const std::size_t alignment = n_bytes >= 1024 ? 32 : 16;
  if (posix_memalign(&block, alignment, n_bytes) != 0) block = NULL;
#endif
  // Touch a large block now, so that it counts in the next check.
  if (block != NULL && bytes >= dravik::kGuardedBytes) {
    std::memset(block, 0, n_bytes);
  }
  return block;
}
