#include "column_source.h"

#include <cstdint>
#include <stdexcept>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace dravik {

#if !defined(_WIN32)

MappedFile::MappedFile(const std::string& path, double expected_bytes)
    : address_(NULL), length_(0) {
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) {
    throw std::runtime_error("cannot open the backing file '" + path + "'");
  }
  struct stat info;
  if (fstat(fd, &info) != 0 ||
      static_cast<double>(info.st_size) < expected_bytes) {
    close(fd);
    throw std::runtime_error("the backing file '" + path +
                             "' is smaller than the matrix it should hold");
  }
  length_ = static_cast<std::size_t>(expected_bytes);
  if (length_ == 0) {
    close(fd);
    return;
  }
  void* address = mmap(NULL, length_, PROT_READ, MAP_SHARED, fd, 0);
  close(fd);  // the mapping keeps the file open
  if (address == MAP_FAILED) {
    throw std::runtime_error("cannot map the backing file '" + path + "'");
  }
  // Sweeps visit the columns in their own order, not the file's: the
  // kernel's default read-ahead covers a column, and will_need() the next
  // ones.
  address_ = address;
}

void MappedFile::will_need(const void* address, std::size_t bytes) const {
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(address);
  const std::uintptr_t start = at - at % page;
  madvise(reinterpret_cast<void*>(start), bytes + (at - start), MADV_WILLNEED);
}

MappedFile::~MappedFile() {
  if (address_ != NULL) munmap(address_, length_);
}

#else

MappedFile::MappedFile(const std::string&, double)
    : address_(NULL), length_(0) {
  throw std::runtime_error(
      "file-backed matrices are not supported on this platform");
}

MappedFile::~MappedFile() {}

void MappedFile::will_need(const void*, std::size_t) const {}

#endif

}  // namespace dravik
