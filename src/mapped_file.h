#ifndef DRAVIK_MAPPED_FILE_H
#define DRAVIK_MAPPED_FILE_H

#include "column_basics.h"

namespace dravik {

// A read-only memory mapping of a file-backed matrix: its cells (doubles
// or one-byte codes) stored column-major with no header. The pages are
// read from the file as the sweeps reach them and can be dropped again
// under memory pressure, so a fit on a matrix larger than memory holds
// only its own O(n + p) vectors.
#if !defined(_WIN32)
// A read of a mapped file under way: where the bus-error handler jumps to
// if the pages it reads are gone, and the range they lie in.
struct MappedRead {
  sigjmp_buf jump;
  const char* start;
  std::size_t length;
  const MappedRead* outer;
};
extern const MappedRead* volatile current_mapped_read;
#endif

class MappedFile {
 public:
  // Opens `path` without blocking (a FIFO or device is refused, never
  // waited on) and maps it if it is a regular file of exactly
  // `expected_bytes`.
  MappedFile(const std::string& path, double expected_bytes);
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  const void* address() const { return address_; }
  const double* data() const { return static_cast<const double*>(address_); }
  // Asks the kernel to start reading `bytes` from `address` (inside the
  // mapping) now, so that a column visited soon is in memory when the
  // sweep gets there: the visits jump about the file, which the kernel's
  // own read-ahead cannot follow.
  void will_need(const void* address, std::size_t bytes) const;
  // Whether every page of the file is in memory now (false when the system
  // cannot say): asking for pages ahead then only costs system calls.
  bool resident() const;

  // Returns read(), which reads the mapping. Another process may truncate
  // the file meanwhile, and reading a page past its new end raises a bus
  // error; the handler installed while the file is mapped jumps back here
  // and the read ends in std::runtime_error instead of the end of R. The
  // jump skips the frames of read() and what it calls, so those must hold
  // no object with a destructor (the column kernels' loops hold none).
  template <typename Read>
  auto read(Read read) const -> decltype(read()) {
#if !defined(_WIN32)
    MappedRead here;
    here.start = static_cast<const char*>(address_);
    here.length = length_;
    here.outer = current_mapped_read;
    if (sigsetjmp(here.jump, 0) != 0) {
      current_mapped_read = here.outer;
      lost();
    }
    current_mapped_read = &here;
    const auto value = read();
    current_mapped_read = here.outer;
    return value;
#else
    return read();
#endif
  }

 private:
  [[noreturn]] void lost() const;
  std::string path_;
  void* address_;
  std::size_t length_;
};

// read() through `file`'s guard when the cells are in a mapped file.
template <typename Read>
inline auto read_cells(const MappedFile* file, Read read) -> decltype(read()) {
  return file == NULL ? read() : file->read(read);
}

// What read_ahead() of a file-backed source has learnt of the order of its
// visits. A source keeps its own; an opened design (r_design_handle.h)
// keeps one for all the calls on it, so a later call starts with the
// order already known.
struct ReadAheadState {
  std::vector<arma::uword> visits;
  bool learnt = false;
  std::size_t at = 0;
  // the whole file was in memory when this round of the visits began
  bool resident = false;
};

}  // namespace dravik

#endif
