// files/: the input coordinate file, open for reading (its name, which file
// it is, and its reads, which tell a file changed while it is read).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "files/file_identity.hpp"
#include "posix/descriptor.hpp"

namespace norvex {

// The name norvex-cli gives the standard input and output: "-".
inline constexpr std::string_view kStandardStreamName = "-";

// The input file, open for reading, and which file it is, so that the
// output can be told apart from it before anything is read or written.
class InputFile {
 public:
  // Throws JobFailure (texts/job_failure.hpp) when the file cannot be opened
  // or is not a regular file.
  explicit InputFile(const std::string& file_name);
  // The standard input, whatever it is (a file, a pipe); named "-".  Throws
  // JobFailure when it is closed (or open for writing only).
  static InputFile StandardInput();
  InputFile(InputFile&& other) noexcept = default;

  const std::string& name() const { return name_; }
  FileIdentity identity() const { return identity_; }
  int fd() const { return fd_; }
  // A regular file, rather than a pipe or a terminal as the standard input
  // may be: a read of it never waits for a writer.
  bool regular() const { return regular_; }

  // Up to `size` bytes into `data`, 0 at the end of the file; a standard
  // input left non-blocking is waited for.  Throws JobFailure when the read
  // fails, and, at the end of a regular file, when the file has changed
  // since it was opened (its size or modification time, or the bytes read
  // are not its size): a file still being written, or cut while it is read.
  std::size_t Read(char* data, std::size_t size) const;

 private:
  InputFile(std::string name, int fd, const struct stat& st, off_t start);
  void CheckUnchanged() const;

  std::string name_;
  Descriptor owned_;  // the file it opened; the standard input is not its own
  int fd_ = -1;
  FileIdentity identity_{};
  bool regular_ = true;
  // A regular file as it was opened, and how much of it has been read from
  // `start_` on.
  off_t size_ = 0;
  timespec modified_{};
  off_t start_ = 0;
  mutable off_t read_ = 0;
};

}  // namespace norvex
