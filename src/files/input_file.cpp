#include "files/input_file.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>
#include <utility>

#include "texts/input_texts.hpp"
#include "texts/job_failure.hpp"
#include "texts/messages.hpp"

namespace norvex {

namespace {

[[noreturn]] void CannotOpen(const std::string& file_name, std::string_view cause) {
  throw JobFailure(text::CannotOpenInput(file_name, cause));
}

// A read that fails once the file is open.
[[noreturn]] void CannotRead(const std::string& file_name, int error) {
  throw JobFailure(text::CannotReadInput(file_name, text::InputCause(error)));
}

}  // namespace

InputFile InputFile::StandardInput() {
  const std::string name(kStandardStreamName);
  // Closed, or open for writing only (as norvex-cli takes a closed one): it
  // has nothing to read, and is not an empty file.
  const int flags = ::fcntl(0, F_GETFL);
  if ((flags == -1 && errno == EBADF) || (flags != -1 && (flags & O_ACCMODE) == O_WRONLY))
    CannotOpen(name, text::kCauseStandardInputClosed);
  struct stat st {};
  if (::fstat(0, &st) != 0) CannotOpen(name, text::InputCause(errno));
  // A file given as the standard input is read from where its offset is.
  off_t start = 0;
  if (S_ISREG(st.st_mode)) start = std::max<off_t>(0, ::lseek(0, 0, SEEK_CUR));
  return InputFile(name, 0, st, start);
}

InputFile::InputFile(std::string name, int fd, const struct stat& st, off_t start)
    : name_(std::move(name)),
      fd_(fd),
      identity_(IdentityOf(st)),
      regular_(S_ISREG(st.st_mode)),
      size_(st.st_size),
      modified_(st.st_mtim),
      start_(start) {}

InputFile::InputFile(const std::string& file_name) : name_(file_name) {
  // Only a regular file is read.  O_NONBLOCK lets the open of a FIFO return
  // at once instead of waiting for a writer, so that it can be refused; a
  // regular file reads as usual with it.
  owned_.reset(::open(file_name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  fd_ = owned_.get();
  if (fd_ < 0) CannotOpen(file_name, text::InputCause(errno));
  struct stat st {};
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int error = errno;
    const mode_t type = st.st_mode & S_IFMT;
    if (type == 0) CannotOpen(file_name, text::InputCause(error));
    CannotOpen(file_name, type == S_IFDIR ? text::kCauseFolder : text::kCauseNotRegular);
  }
  identity_ = IdentityOf(st);
  size_ = st.st_size;
  modified_ = st.st_mtim;
}

std::size_t InputFile::Read(char* data, std::size_t size) const {
  for (;;) {
    const ssize_t n = RetryOnInterrupt([&] { return ::read(fd_, data, size); });
    if (n > 0) read_ += n;
    if (n == 0 && regular_) CheckUnchanged();
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EAGAIN && errno != EWOULDBLOCK) CannotRead(name_, errno);
    // A standard input left non-blocking by whoever gave it: wait until it
    // has more.
    pollfd ready{.fd = fd_, .events = POLLIN, .revents = 0};
    if (RetryOnInterrupt([&] { return ::poll(&ready, 1, -1); }) < 0)
      CannotRead(name_, errno);
  }
}

// The end of a regular file: it ends where it ended when it was opened, and
// nothing of it changed meanwhile, or what was read is not the file.
void InputFile::CheckUnchanged() const {
  struct stat now {};
  if (::fstat(fd_, &now) != 0) CannotRead(name_, errno);
  if (now.st_size != size_ || now.st_mtim.tv_sec != modified_.tv_sec ||
      now.st_mtim.tv_nsec != modified_.tv_nsec ||
      read_ != std::max<off_t>(0, size_ - start_)) {
    throw JobFailure(text::InputChanged(name_));
  }
}

}  // namespace norvex
