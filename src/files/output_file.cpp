#include "files/output_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <csignal>
#include <iterator>
#include <utility>

#include "files/number_text.hpp"
#include "texts/job_failure.hpp"
#include "texts/messages.hpp"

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
// themselves stay links.  A chain that loops has no such file: `error` is
// then ELOOP (or the errno of a link that cannot be read) and the result empty.
std::string ResolveTarget(const std::string& name, int& error) {
  constexpr int kMaxLinks = 40;  // as the kernel allows in a path
  std::string path = name;
  for (int hop = 0; hop <= kMaxLinks; ++hop) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::string link(PATH_MAX, '\0');
    const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= link.size()) {
      error = n < 0 ? errno : ENAMETOOLONG;
      return {};
    }
    link.resize(static_cast<std::size_t>(n));
    path = link.front() == '/' ? link : FolderOf(path) + "/" + link;
  }
  error = ELOOP;
  return {};
}

// The pattern of the temporary file beside `target`: ".NAME.norvex-XXXXXX".
// A name too long to take the additions is shortened, at a character
// boundary, so that the temporary fits in the folder's limit of a name; the
// random part keeps it unique.
std::string TemporaryPattern(const std::string& target) {
  constexpr std::string_view kSuffix = ".norvex-XXXXXX";
  const std::string folder = FolderOf(target);
  std::string base = BaseOf(target);
  long name_max = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  if (name_max <= 0) name_max = NAME_MAX;
  const std::size_t room = static_cast<std::size_t>(name_max) - 1 - kSuffix.size();
  if (base.size() > room) {
    std::size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80) --cut;
    base.resize(cut);
  }
  return folder + "/." + base + std::string(kSuffix);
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

// While a temporary file exists, SIGINT, SIGTERM and SIGHUP remove it before
// they end the program, and SIGXFSZ is ignored, so that a file-size limit
// makes the write fail with EFBIG and the job takes its failure path instead
// of being killed.  The path lives in static storage, complete before the
// handler can see it: the three signals are blocked while the file is made
// and while it is renamed or removed.  One job runs at a time, so there is
// one such file.
constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP};
char g_temporary[PATH_MAX];
volatile std::sig_atomic_t g_armed = 0;
struct sigaction g_previous[std::size(kEndSignals)];
struct sigaction g_previous_xfsz;

extern "C" void RemoveTemporaryAndEnd(int signal) {
  if (g_armed) ::unlink(g_temporary);
  // Back to what the program had (normally the default action, which ends
  // it), and the signal again: it is delivered as this handler returns.
  for (std::size_t i = 0; i < std::size(kEndSignals); ++i) {
    if (kEndSignals[i] == signal) ::sigaction(signal, &g_previous[i], nullptr);
  }
  ::raise(signal);
}

class EndSignalsBlocked {
 public:
  EndSignalsBlocked() {
    sigset_t set;
    ::sigemptyset(&set);
    for (const int s : kEndSignals) ::sigaddset(&set, s);
    ::sigprocmask(SIG_BLOCK, &set, &previous_);
  }
  ~EndSignalsBlocked() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  EndSignalsBlocked(const EndSignalsBlocked&) = delete;
  EndSignalsBlocked& operator=(const EndSignalsBlocked&) = delete;

 private:
  sigset_t previous_;
};

// Called with the end signals blocked.
void ArmCleanup(const std::string& temporary) {
  if (temporary.size() >= sizeof g_temporary) return;  // no path that long exists
  temporary.copy(g_temporary, temporary.size());
  g_temporary[temporary.size()] = '\0';
  struct sigaction action {};
  action.sa_handler = RemoveTemporaryAndEnd;
  ::sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < std::size(kEndSignals); ++i) {
    ::sigaction(kEndSignals[i], nullptr, &g_previous[i]);
    // A signal the program ignores (SIGHUP under nohup) stays ignored.
    if (g_previous[i].sa_handler != SIG_IGN)
      ::sigaction(kEndSignals[i], &action, nullptr);
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  ::sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGXFSZ, &ignore, &g_previous_xfsz);
  g_armed = 1;
}

// Called with the end signals blocked.
void DisarmCleanup() {
  if (!g_armed) return;
  g_armed = 0;
  for (std::size_t i = 0; i < std::size(kEndSignals); ++i)
    ::sigaction(kEndSignals[i], &g_previous[i], nullptr);
  ::sigaction(SIGXFSZ, &g_previous_xfsz, nullptr);
}

}  // namespace

OutputFile::~OutputFile() { Discard(); }

void OutputFile::Open(const std::string& file_name) {
  name_ = file_name;
  int error = 0;
  target_ = ResolveTarget(file_name, error);
  if (target_.empty()) Fail(text::OutputCause(error != 0 ? error : ENOENT));

  struct stat st {};
  const bool exists = ::stat(target_.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) Fail(text::OutputCause(errno));
  if (exists) {
    if (S_ISDIR(st.st_mode)) Fail(std::string(text::kCauseFolder));
    if (!S_ISREG(st.st_mode)) Fail(std::string(text::kCauseNotRegular));
    // A file without any write bit is read-only for everyone, root included,
    // although root could write it.
    if ((st.st_mode & 0222) == 0) Fail(std::string(text::kCauseReadOnlyFile));
    if (::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0)
      Fail(text::OutputCause(errno));
  }

  std::string pattern = TemporaryPattern(target_);
  int create_error = 0;
  {
    const EndSignalsBlocked blocked;
    fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ >= 0) {
      temp_ = std::move(pattern);  // a move: nothing to allocate, nothing to fail
      ArmCleanup(temp_);
    } else {
      create_error = errno;
    }
  }
  if (fd_ < 0) Fail(text::OutputCause(create_error));

  // The new file gets the permissions of the one it replaces, or those a
  // newly created file would get.
  const mode_t mode = exists ? (st.st_mode & 07777) : (0666 & ~CurrentUmask());
  if (::fchmod(fd_, mode) != 0) Fail(text::OutputCause(errno));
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
  if (!WriteAll(fd_, buffer_.data(), buffer_.size())) Fail(text::OutputCause(errno));
  buffer_.clear();
}

void OutputFile::Commit() {
  Flush();
  if (::fsync(fd_) != 0) Fail(text::OutputCause(errno));
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) Fail(text::OutputCause(errno));
  {
    const EndSignalsBlocked blocked;
    if (::rename(temp_.c_str(), target_.c_str()) != 0) Fail(text::OutputCause(errno));
    temp_.clear();
    DisarmCleanup();
  }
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
  const EndSignalsBlocked blocked;
  if (!temp_.empty()) {
    ::unlink(temp_.c_str());
    temp_.clear();
  }
  DisarmCleanup();
}

void OutputFile::Fail(const std::string& cause) {
  Discard();
  throw JobFailure(text::CannotCreateOutput(name_, cause));
}

void OpenOutputFile(OutputFile& file, const std::string& file_name,
                    std::string_view header) {
  file.Open(file_name);
  file.WriteLine(header);
}

void WriteOutputRecord(OutputFile& file, double first, double second) {
  char line[2 * kNumberRoom + 1];
  char* end = PutNumber(line, first);
  *end++ = ',';
  end = PutNumber(end, second);
  file.WriteLine(std::string_view(line, static_cast<std::size_t>(end - line)));
}

}  // namespace norvex
