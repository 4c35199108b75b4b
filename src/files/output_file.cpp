#include "files/output_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <optional>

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

// The file that writing to `name` would change: a chain of symbolic links is
// followed to the file it ends at, which may not exist yet, so the links
// themselves stay links.  A chain that loops has no such file.
std::optional<std::string> ResolveTarget(const std::string& name) {
  constexpr int kMaxLinks = 40;  // as the kernel allows in a path
  std::string path = name;
  for (int hop = 0; hop <= kMaxLinks; ++hop) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::string link(PATH_MAX, '\0');
    const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= link.size()) return std::nullopt;
    link.resize(static_cast<std::size_t>(n));
    path = link.front() == '/' ? link : FolderOf(path) + "/" + link;
  }
  return std::nullopt;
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
  const std::optional<std::string> target = ResolveTarget(file_name);
  if (!target || target->empty()) Fail();
  target_ = *target;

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

namespace {

// Writes the text of v at `out`; room for the longest fixed text of a double.
constexpr std::size_t kNumberRoom = 400;

char* PutNumber(char* out, double v) {
  if (v == 0) {  // also a negative zero
    *out = '0';
    return out + 1;
  }
  return std::to_chars(out, out + kNumberRoom, v, std::chars_format::fixed).ptr;
}

}  // namespace

std::string NumberText(double v) {
  char text[kNumberRoom];
  return std::string(text, PutNumber(text, v));
}

void WriteOutputRecord(OutputFile& file, double first, double second) {
  char line[2 * kNumberRoom + 1];
  char* end = PutNumber(line, first);
  *end++ = ',';
  end = PutNumber(end, second);
  file.WriteLine(std::string_view(line, static_cast<std::size_t>(end - line)));
}

}  // namespace norvex
