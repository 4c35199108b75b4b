#include "files/replacement_file.hpp"

#include <acl/libacl.h>
#include <fcntl.h>
#include <sys/acl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <utility>

#include "files/temporary_cleanup.hpp"
#include "posix/descriptor.hpp"
#include "posix/path_walk.hpp"
#include "texts/job_failure.hpp"
#include "texts/messages.hpp"

namespace norvex {

namespace {

// The kernel's protected_symlinks rule, applied whether or not the system
// has it on, to every link on the way, in the folder part of the name and in
// every link's text alike: in a sticky folder that everyone may write
// (/tmp), a link is followed only by its owner, or when it belongs to the
// folder's owner.  Root is no exception, as it is none to the kernel.
class ProtectedSymlinks : public WalkRule {
 public:
  bool MayStartAt(const struct stat&) const override { return true; }
  bool MayPass(const struct stat& entry, const struct stat& folder) const override {
    if (!S_ISLNK(entry.st_mode)) return true;
    const bool shared =
        (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
    return !shared || entry.st_uid == ::geteuid() || entry.st_uid == folder.st_uid;
  }
};

// The output's name walked from `start` (the current folder, for a name
// that is not absolute).
PathWalk WalkOutputName(const Descriptor& start, const std::string& name) {
  return WalkPath(start.valid() ? start.get() : AT_FDCWD, "", name, ProtectedSymlinks());
}

void RandomLetters(char* out, std::size_t count) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[16] = {};
  if (::getrandom(bytes, count, GRND_NONBLOCK) != static_cast<ssize_t>(count)) {
    // No entropy yet (early at boot): the clock, the process and a count
    // still make names that differ from one attempt to the next.
    static unsigned long attempts = 0;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    unsigned long long v = static_cast<unsigned long long>(now.tv_nsec) ^
                           (static_cast<unsigned long long>(::getpid()) << 32) ^
                           (++attempts * 0x9E3779B97F4A7C15ull);
    for (std::size_t i = 0; i < count; ++i, v = v * 6364136223846793005ull + 1)
      bytes[i] = static_cast<unsigned char>(v >> 56);
  }
  for (std::size_t i = 0; i < count; ++i) out[i] = kAlphabet[bytes[i] % 62];
}

// ".NAME.norvex-XXXXXX" beside NAME.  A name too long to take the additions
// is shortened, at a character boundary, so that the temporary fits in the
// folder's limit of a name; the random part keeps it unique.
std::string TemporaryName(const std::string& base, long name_max) {
  constexpr std::string_view kTail = ".norvex-";
  constexpr std::size_t kRandom = 6;
  const std::size_t room =
      static_cast<std::size_t>(name_max) - 1 - kTail.size() - kRandom;
  std::size_t cut = base.size();
  if (cut > room) {
    cut = room;
    while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80) --cut;
  }
  std::string name(1 + cut + kTail.size() + kRandom, '.');
  base.copy(name.data() + 1, cut);
  kTail.copy(name.data() + 1 + cut, kTail.size());
  RandomLetters(name.data() + 1 + cut + kTail.size(), kRandom);
  return name;
}

class AclHolder {
 public:
  explicit AclHolder(acl_t acl) : acl_(acl) {}
  ~AclHolder() {
    if (acl_ != nullptr) ::acl_free(acl_);
  }
  AclHolder(const AclHolder&) = delete;
  AclHolder& operator=(const AclHolder&) = delete;
  acl_t get() const { return acl_; }

 private:
  acl_t acl_;
};

// The owning group's entry, for a file whose group could not be kept: the
// group it gets instead has no more than everyone has.
void NarrowOwningGroup(acl_t acl) {
  acl_entry_t entry;
  acl_entry_t group = nullptr;
  acl_permset_t other = nullptr;
  for (int which = ACL_FIRST_ENTRY; ::acl_get_entry(acl, which, &entry) == 1;
       which = ACL_NEXT_ENTRY) {
    acl_tag_t tag;
    if (::acl_get_tag_type(entry, &tag) != 0) continue;
    if (tag == ACL_GROUP_OBJ) group = entry;
    if (tag == ACL_OTHER) ::acl_get_permset(entry, &other);
  }
  acl_permset_t perms;
  if (group == nullptr || other == nullptr || ::acl_get_permset(group, &perms) != 0)
    return;
  for (const acl_perm_t p : {ACL_READ, ACL_WRITE, ACL_EXECUTE}) {
    if (::acl_get_perm(other, p) != 1) ::acl_delete_perm(perms, p);
  }
  ::acl_set_permset(group, perms);
}

// A file that a folder with the sticky bit keeps for its owner: only the
// file's owner replaces it.  The folder's owner and root could (the kernel
// lets them rename over it), but the result would go back to the file's
// owner with its mode, and whoever planted the name in a shared folder could
// then rewrite it.
bool OthersFileInStickyFolder(const struct stat& folder, const struct stat& file) {
  return (folder.st_mode & S_ISVTX) != 0 && file.st_uid != ::geteuid();
}

// An extended attribute's name list or value, read whole: its size may
// change between asking and reading.
template <typename Read>
bool ReadWhole(std::string& into, Read read) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    const ssize_t size = read(nullptr, 0);
    if (size < 0) return false;
    // A read of size 0 would only ask the size again.
    into.resize(static_cast<std::size_t>(size));
    if (size == 0) return true;
    const ssize_t got = read(into.data(), into.size());
    if (got >= 0) {
      into.resize(static_cast<std::size_t>(got));
      return true;
    }
    if (errno != ERANGE) return false;
  }
  errno = ERANGE;
  return false;
}

}  // namespace

ReplacementFile::~ReplacementFile() { Discard(); }

void ReplacementFile::Open(const std::string& file_name,
                           std::optional<FileIdentity> input) {
  name_ = file_name;
  // The current folder of a relative name is held: the name is walked from
  // it once more at the end, through descriptors only.
  if (!file_name.starts_with('/')) {
    start_.reset(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!start_.valid()) Fail(text::OutputCause(errno));
  }
  PathWalk walk = WalkOutputName(start_, file_name);
  switch (walk.end) {
    case WalkEnd::Reached:
      break;
    case WalkEnd::Refused:
      // The output's own name, or a link on its way.
      if (walk.at == file_name) Fail(text::kCauseForeignLink);
      Fail(text::ForeignLinkOnTheWay(walk.at));
    case WalkEnd::Failed:
      Fail(text::OutputCause(walk.error));
  }
  if (walk.name.empty()) Fail(text::kCauseFolder);
  folder_path_ = walk.folder.path;
  base_ = walk.name;
  // Read access lets the folder be synced after the rename; a folder the
  // user may enter and write but not list is held all the same.
  folder_.reset(::openat(walk.folder.fd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder_.valid()) folder_ = std::move(walk.folder.fd);

  if (!walk.file.valid()) {
    CreateTemporary(0666);
    return;
  }
  // `walk.file` holds it by O_PATH: that opens nothing, a device or FIFO
  // included.
  CheckReplaceable(walk.info, input);
  // Nobody but the user may open it until it has what the file has.
  CreateTemporary(0600);
  KeepAttributes(walk.info, walk.file.get());
}

void ReplacementFile::CheckReplaceable(const struct stat& st,
                                       std::optional<FileIdentity> input) {
  if (S_ISDIR(st.st_mode)) Fail(text::kCauseFolder);
  if (!S_ISREG(st.st_mode)) Fail(text::kCauseNotRegular);
  if (input && *input == IdentityOf(st)) Fail(text::kCauseSameAsInput);
  struct statx sx {};
  if (::statx(folder_.get(), base_.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS,
              &sx) == 0) {
    if ((sx.stx_attributes & STATX_ATTR_IMMUTABLE) != 0) Fail(text::kCauseImmutable);
    if ((sx.stx_attributes & STATX_ATTR_APPEND) != 0) Fail(text::kCauseAppendOnly);
  }
  // A file without any write bit is read-only for everyone, root included,
  // although root could write it.
  if ((st.st_mode & 0222) == 0) Fail(text::kCauseReadOnlyFile);
  if (::faccessat(folder_.get(), base_.c_str(), W_OK, AT_EACCESS) != 0)
    Fail(text::OutputCause(errno));

  // The result goes to a new file in the folder, renamed over this one at
  // the end: a folder that takes no new files, or that keeps each file for
  // its owner, cannot have it replaced, however writable the file is.
  if (::faccessat(folder_.get(), ".", W_OK | X_OK, AT_EACCESS) != 0) {
    if (errno == EACCES || errno == EPERM)
      Fail(text::FolderTakesNoNewFiles(FolderShown()));
    Fail(text::OutputCause(errno));
  }
  struct stat folder_st {};
  if (::fstat(folder_.get(), &folder_st) != 0) Fail(text::OutputCause(errno));
  if (OthersFileInStickyFolder(folder_st, st))
    Fail(text::OthersFileInSharedFolder(FolderShown()));
}

void ReplacementFile::CreateTemporary(mode_t mode) {
  long name_max = ::fpathconf(folder_.get(), _PC_NAME_MAX);
  if (name_max <= 0) name_max = NAME_MAX;
  for (int attempt = 1;; ++attempt) {
    std::string name = TemporaryName(base_, name_max);
    int error = 0;
    {
      const FatalSignalsBlocked blocked;
      fd_ = ::openat(folder_.get(), name.c_str(),
                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
      // Which file the temporary is: in a folder others may write, another
      // file can be renamed over its name during the job.
      struct stat st {};
      if (fd_ >= 0 && ::fstat(fd_, &st) == 0) {
        temp_identity_ = IdentityOf(st);
        temp_ = std::move(name);  // a move: nothing to allocate, nothing to fail
        ArmTemporaryCleanup(folder_.get(), temp_.c_str());
      } else {
        error = errno;
        if (fd_ >= 0) {
          ::unlinkat(folder_.get(), name.c_str(), 0);
          ::close(fd_);
          fd_ = -1;
        }
      }
    }
    if (fd_ >= 0) return;
    if (error != EEXIST || attempt == 100) Fail(text::OutputCause(error));
  }
}

bool ReplacementFile::HoldsTemporary(const std::string& name) const {
  struct stat st {};
  return ::fstatat(folder_.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
         IdentityOf(st) == temp_identity_;
}

// Owner and group as far as the user may set them; the access that a group
// or owner that could not be kept had is given to no one else.
void ReplacementFile::KeepAttributes(const struct stat& st, int target) {
  struct stat now {};
  if (::fstat(fd_, &now) != 0) Fail(text::OutputCause(errno));
  bool owner_kept = now.st_uid == st.st_uid;
  bool group_kept = now.st_gid == st.st_gid;
  if (!owner_kept || !group_kept) {
    if (::fchown(fd_, st.st_uid, st.st_gid) == 0) {
      owner_kept = group_kept = true;
    } else if (errno != EPERM) {
      Fail(text::OutputCause(errno));
    } else if (!group_kept) {
      if (::fchown(fd_, static_cast<uid_t>(-1), st.st_gid) == 0) {
        group_kept = true;
      } else if (errno != EPERM) {
        Fail(text::OutputCause(errno));
      }
    }
  }
  mode_t mode = st.st_mode & 07777;
  if (!owner_kept) mode &= ~S_ISUID;
  if (!group_kept) {
    mode = (mode & ~(S_ISGID | S_IRWXG)) | (mode & S_IRWXG & ((mode & S_IRWXO) << 3));
  }
  // The calls that take no descriptor reach the very file held.
  const std::string source = DescriptorPath(target);
  // The attributes first: setting one takes write access to the file, which
  // its own mode may deny its owner (0464).
  KeepUserAttributes(source);
  KeepAccessAcl(source, mode, group_kept);
}

void ReplacementFile::KeepAccessAcl(const std::string& source, mode_t mode,
                                    bool group_kept) {
  const AclHolder acl(::acl_get_file(source.c_str(), ACL_TYPE_ACCESS));
  if (acl.get() == nullptr && errno != ENOTSUP) Fail(text::kCauseAclNotKept);
  if (acl.get() == nullptr || ::acl_equiv_mode(acl.get(), nullptr) == 0) {
    // The file has its mode alone: an ACL the temporary got from the
    // folder's default ACL would give more than that.
    if (::fremovexattr(fd_, "system.posix_acl_access") != 0 && errno != ENODATA &&
        errno != ENOTSUP) {
      Fail(text::kCauseAclNotKept);
    }
    if (::fchmod(fd_, mode) != 0) Fail(text::OutputCause(errno));
    return;
  }
  if (!group_kept) NarrowOwningGroup(acl.get());
  if (::acl_set_fd(fd_, acl.get()) != 0) Fail(text::kCauseAclNotKept);
  // The ACL sets the permission bits; the set-id and sticky bits are the
  // mode's.
  if ((mode & 07000) != 0) {
    struct stat now {};
    if (::fstat(fd_, &now) != 0 ||
        ::fchmod(fd_, (now.st_mode & 0777) | (mode & 07000)) != 0)
      Fail(text::OutputCause(errno));
  }
}

void ReplacementFile::KeepUserAttributes(const std::string& source) {
  std::string names;
  if (!ReadWhole(names, [&](char* data, std::size_t size) {
        return ::listxattr(source.c_str(), data, size);
      })) {
    if (errno == ENOTSUP) return;  // a file system without them
    Fail(text::kCauseAttributesNotKept);
  }
  std::string value;
  for (std::size_t at = 0; at < names.size();) {
    const std::string name = names.c_str() + at;
    at += name.size() + 1;
    if (name.rfind("user.", 0) != 0) continue;
    if (!ReadWhole(value, [&](char* data, std::size_t size) {
          return ::getxattr(source.c_str(), name.c_str(), data, size);
        })) {
      if (errno == ENODATA) continue;  // removed since it was listed
      Fail(text::kCauseAttributesNotKept);
    }
    if (::fsetxattr(fd_, name.c_str(), value.data(), value.size(), 0) != 0)
      Fail(text::kCauseAttributesNotKept);
  }
}

void ReplacementFile::Write(std::string_view bytes) {
  const char* data = bytes.data();
  std::size_t size = bytes.size();
  while (size > 0) {
    const ssize_t n = RetryOnInterrupt([&] { return ::write(fd_, data, size); });
    if (n < 0) Fail(text::OutputCause(errno));
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  // The disk starts on these bytes now, while the job converts the next
  // ones, so that the sync at the end waits for little.  Only a start: the
  // sync says whether they reached the disk, and a failure here is no
  // failure of the job.
  ::sync_file_range(fd_, static_cast<off_t>(written_), static_cast<off_t>(bytes.size()),
                    SYNC_FILE_RANGE_WRITE);
  written_ += bytes.size();
  if (written_ - sync_asked_at_ >= kSyncEveryBytes) {
    if (!sync_) sync_ = std::make_unique<DataSync>(fd_);
    // A sync that failed lost bytes written before it: the job fails now.
    if (const int error = sync_->error(); error != 0) Fail(text::OutputCause(error));
    sync_->Request();
    sync_asked_at_ = written_;
  }
}

// The folder held is still the one the output's name leads to: not
// renamed, removed or replaced since the job began.  The name is walked
// again from the folder it was walked from, so that no path is joined and
// no length limit of one can fail the check.
bool ReplacementFile::FolderStillThere() const {
  const PathWalk again = WalkOutputName(start_, name_);
  struct stat held {};
  return again.end == WalkEnd::Reached && again.name == base_ &&
         ::fstat(folder_.get(), &held) == 0 &&
         IdentityOf(held) == IdentityOf(again.folder.info);
}

std::string ReplacementFile::FolderShown() const {
  if (!folder_path_.empty()) return folder_path_;
  char cwd[PATH_MAX];
  return ::getcwd(cwd, sizeof cwd) != nullptr ? std::string(cwd) : std::string(".");
}

void ReplacementFile::Commit() {
  // The syncs while it was written end first; one that failed is the
  // job's failure, whatever the last sync says.
  if (sync_) {
    if (const int error = sync_->Stop(); error != 0) Fail(text::OutputCause(error));
  }
  if (::fsync(fd_) != 0) Fail(text::OutputCause(errno));
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) Fail(text::OutputCause(errno));
  if (!FolderStillThere()) Fail(text::FolderMoved(FolderShown()));
  if (!HoldsTemporary(temp_)) {
    struct stat st {};
    if (::fstatat(folder_.get(), temp_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 &&
        errno == ENOENT)
      Fail(text::kCauseTemporaryGone);
    Fail(text::TemporaryReplaced(FolderShown()));
  }
  int error = 0;
  {
    const FatalSignalsBlocked blocked;
    if (::renameat(folder_.get(), temp_.c_str(), folder_.get(), base_.c_str()) == 0) {
      temp_.clear();
      DisarmTemporaryCleanup();
    } else {
      error = errno;
    }
  }
  if (error == ENOENT) Fail(text::kCauseTemporaryGone);
  // A folder that keeps each file for its owner, where another user's file
  // has taken the output's name since it was checked.
  struct stat folder_st {};
  struct stat now_st {};
  if (error == EPERM && ::fstat(folder_.get(), &folder_st) == 0 &&
      ::fstatat(folder_.get(), base_.c_str(), &now_st, AT_SYMLINK_NOFOLLOW) == 0 &&
      OthersFileInStickyFolder(folder_st, now_st))
    Fail(text::OthersFileInSharedFolder(FolderShown()));
  if (error != 0) Fail(text::OutputCause(error));
  // Exit 0 says that the file holds this job's result: another file renamed
  // over the temporary between the check above and the rename, or over the
  // output since, holds its place instead, and stays there.
  if (!HoldsTemporary(base_)) {
    throw JobFailure(text::CannotCreateOutput(name_, text::OutputReplaced(FolderShown())),
                     OutputLeft::TakenByAnother);
  }
  // Makes the rename itself durable; a folder that cannot be synced (one
  // held without read access) changes nothing about the result.
  ::fsync(folder_.get());
}

void ReplacementFile::Discard() noexcept {
  if (sync_) sync_->Stop();  // its descriptor is closed next
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (temp_.empty()) return;
  const FatalSignalsBlocked blocked;
  // Another file that took the temporary's name is left where it is.
  if (HoldsTemporary(temp_)) ::unlinkat(folder_.get(), temp_.c_str(), 0);
  temp_.clear();
  DisarmTemporaryCleanup();
}

void ReplacementFile::Fail(std::string_view cause) {
  const std::string message = text::CannotCreateOutput(name_, cause);
  Discard();
  throw JobFailure(message);
}

}  // namespace norvex
