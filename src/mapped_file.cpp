#include "column_source.h"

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
  // Sweeps read the columns in order of visit: read ahead within them.
  madvise(address, length_, MADV_SEQUENTIAL);
  address_ = address;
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

#endif

}  // namespace dravik
