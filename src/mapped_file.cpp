#include "column_source.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

#if !defined(_WIN32)
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace dravik {

#if !defined(_WIN32)

const MappedRead* volatile current_mapped_read = NULL;

namespace {

// The bus-error handler is ours while any file is mapped; R's own (which
// reports the fault and ends R) is restored when the last one closes.
struct sigaction r_bus_action;
int mapped_files = 0;

// A fault inside the pages of the read under way jumps back into that
// read (MappedFile::read()); any other goes to R's handler as before.
void on_bus_error(int signal, siginfo_t* info, void* context) {
  const MappedRead* read = current_mapped_read;
  const char* at = static_cast<const char*>(info->si_addr);
  if (read != NULL && at >= read->start && at < read->start + read->length) {
    siglongjmp(const_cast<MappedRead*>(read)->jump, 1);
  }
  if (r_bus_action.sa_flags & SA_SIGINFO) {
    r_bus_action.sa_sigaction(signal, info, context);
  } else if (r_bus_action.sa_handler != SIG_DFL &&
             r_bus_action.sa_handler != SIG_IGN) {
    r_bus_action.sa_handler(signal);
  } else {
    // the faulting access runs again, under the default action
    sigaction(SIGBUS, &r_bus_action, NULL);
  }
}

void watch_bus_errors() {
  if (mapped_files++ > 0) return;
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_sigaction = on_bus_error;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  sigaction(SIGBUS, &action, &r_bus_action);
}

void unwatch_bus_errors() {
  if (--mapped_files > 0) return;
  sigaction(SIGBUS, &r_bus_action, NULL);
}

}  // namespace

MappedFile::MappedFile(const std::string& path, double expected_bytes)
    : path_(path), address_(NULL), length_(0) {
  // O_NONBLOCK: opening a FIFO must not wait for a writer
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
  if (fd < 0) {
    throw std::runtime_error("cannot open the backing file '" + path +
                             "': " + std::strerror(errno));
  }
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    throw std::runtime_error("the backing file '" + path +
                             "' is not a regular file");
  }
  if (static_cast<double>(info.st_size) != expected_bytes) {
    close(fd);
    throw std::runtime_error(
        "the backing file '" + path + "' holds " +
        std::to_string(static_cast<long long>(info.st_size)) +
        " bytes, not the " +
        std::to_string(static_cast<long long>(expected_bytes)) +
        " of the matrix it should hold");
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
  watch_bus_errors();
}

void MappedFile::lost() const {
  // The handler ran with bus errors blocked and its jump kept that mask.
  sigset_t bus;
  sigemptyset(&bus);
  sigaddset(&bus, SIGBUS);
  sigprocmask(SIG_UNBLOCK, &bus, NULL);
  throw std::runtime_error("the backing file '" + path_ +
                           "' lost cells while a fit read it (was it "
                           "truncated or replaced?)");
}

void MappedFile::will_need(const void* address, std::size_t bytes) const {
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(address);
  const std::uintptr_t start = at - at % page;
  madvise(reinterpret_cast<void*>(start), bytes + (at - start), MADV_WILLNEED);
}

bool MappedFile::resident() const {
  if (address_ == NULL) return true;
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const std::size_t pages = (length_ + page - 1) / page;
  // a few thousand pages a call: the answer is known at the first page out
  std::vector<unsigned char> in(pages < 4096 ? pages : 4096);
  for (std::size_t first = 0; first < pages; first += in.size()) {
    const std::size_t count =
        pages - first < in.size() ? pages - first : in.size();
    if (mincore(static_cast<char*>(address_) + first * page, count * page,
                in.data()) != 0) {
      return false;
    }
    for (std::size_t k = 0; k < count; ++k) {
      if ((in[k] & 1) == 0) return false;
    }
  }
  return true;
}

MappedFile::~MappedFile() {
  if (address_ == NULL) return;
  munmap(address_, length_);
  unwatch_bus_errors();
}

#else

MappedFile::MappedFile(const std::string&, double)
    : address_(NULL), length_(0) {
  throw std::runtime_error(
      "file-backed matrices are not supported on this platform");
}

MappedFile::~MappedFile() {}

void MappedFile::lost() const { throw std::runtime_error("lost"); }

void MappedFile::will_need(const void*, std::size_t) const {}

bool MappedFile::resident() const { return false; }

#endif

}  // namespace dravik
