#include "files/output_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "job/job_failure.hpp"
#include "job/messages.hpp"

namespace norvex {

namespace {

constexpr std::size_t kFlushSize = 1 << 16;

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file that writing to `name` would change: a symbolic link is followed
// to what it points to, so the link itself stays a link.
std::string ResolveTarget(const std::string& name) {
  struct stat st {};
  if (::lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return name;
  std::error_code ec;
  const std::filesystem::path real = std::filesystem::weakly_canonical(name, ec);
  return ec ? name : real.string();
}

mode_t CurrentUmask() {
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

OutputFile::~OutputFile() { Discard(); }

void OutputFile::Open(const std::string& file_name) {
  name_ = file_name;
  target_ = ResolveTarget(file_name);
  if (target_.empty()) Fail();

  struct stat st {};
  const bool exists = ::stat(target_.c_str(), &st) == 0;
  if (exists && (!S_ISREG(st.st_mode) || ::access(target_.c_str(), W_OK) != 0)) Fail();

  std::string pattern = FolderOf(target_) + "/." + BaseOf(target_) + ".norvex-XXXXXX";
  fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd_ < 0) Fail();
  temp_ = pattern;

  // The new file gets the permissions of the one it replaces, or those a
  // newly created file would get.
  const mode_t mode = exists ? (st.st_mode & 07777) : (0666 & ~CurrentUmask());
  if (::fchmod(fd_, mode) != 0) Fail();
  if (exists && (st.st_uid != ::geteuid() || st.st_gid != ::getegid())) {
    // Only possible for a privileged user; a file that cannot keep its owner
    // still gets the contents.
    [[maybe_unused]] const int ignored = ::fchown(fd_, st.st_uid, st.st_gid);
  }
  buffer_.reserve(kFlushSize + 128);
}

void OutputFile::WriteLine(std::string_view line) {
  buffer_ += line;
  buffer_ += "\r\n";
  if (buffer_.size() >= kFlushSize) Flush();
}

void OutputFile::Flush() {
  if (!WriteAll(fd_, buffer_.data(), buffer_.size())) Fail();
  buffer_.clear();
}

void OutputFile::Commit() {
  Flush();
  if (::fsync(fd_) != 0) Fail();
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) Fail();
  if (::rename(temp_.c_str(), target_.c_str()) != 0) Fail();
  temp_.clear();
  // Make the rename itself durable; a folder that cannot be synced changes
  // nothing about the result.
  const int dir = ::open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

void OutputFile::Discard() noexcept {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!temp_.empty()) {
    ::unlink(temp_.c_str());
    temp_.clear();
  }
}

void OutputFile::Fail() {
  Discard();
  throw JobFailure(text::CannotCreateOutput(name_));
}

void OpenOutputFile(OutputFile& file, const std::string& file_name,
                    std::string_view header) {
  file.Open(file_name);
  file.WriteLine(header);
}

std::string NumberText(double v) {
  if (v == 0) return "0";  // also a negative zero
  char text[400];          // the longest fixed text of a double fits
  const auto result =
      std::to_chars(text, text + sizeof text, v, std::chars_format::fixed);
  return std::string(text, result.ptr);
}

void WriteOutputRecord(OutputFile& file, double first, double second) {
  std::string line = NumberText(first);
  line += ',';
  line += NumberText(second);
  file.WriteLine(line);
}

}  // namespace norvex
