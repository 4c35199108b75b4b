// A file that takes the place of the file of a given name whole, or not at
// all, and only where the user may write, as the user would expect.
//
// Open() walks the name one folder at a time from the current folder (or
// "/"), holds the folder of the file by a descriptor and does everything
// else relative to it, so that a folder renamed or replaced meanwhile can
// neither receive the result nor keep the temporary.  Every symbolic link on
// the way, in the folder part of the name and in the text of every link
// followed, is followed only where the kernel's protected_symlinks rule would
// follow it for this user, root included: the link is the user's own, or its
// folder is not both sticky and writable by all, or the link and its folder
// have the same owner.  The file is refused when it is no regular file, when it is the
// input itself, when it is immutable, append-only or has no write bit, when
// the user may not write it, and when its folder takes no new files or
// keeps it for its owner (a sticky folder, whoever runs the job, root and
// the folder's owner included): a file that cannot, or must not, be replaced
// is refused before any result exists.  A temporary ".NAME.norvex-XXXXXX"
// is then made beside the real file.  A new file gets what any program
// creating it with mode 0666 would get (the umask, or the folder's default
// ACL); a replaced file's mode, owner and group (as far as the user may set
// them, never widening access), access ACL and user.* attributes are given
// to the temporary before its first byte, so that no result is ever
// readable more widely than the file it replaces.
//
// Write() appends to the temporary, and has every few MiB of a large one
// synced while the job goes on (posix/data_sync.hpp); Commit() syncs it, checks that the
// folder is still where the name leads (walking the name again from the
// folder it was walked from) and that the temporary's name still holds the
// file it made, renames it onto the file, and checks that the name then
// holds that file: exit 0 means the output holds this job's result.
// Destroying the object before that removes the temporary.  Every failure
// throws JobFailure with the file name and its own cause.  While the
// temporary exists, a fatal signal removes it (temporary_cleanup.hpp).
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "files/file_identity.hpp"
#include "posix/data_sync.hpp"
#include "posix/descriptor.hpp"

namespace norvex {

// How much of a file is written between two of the syncs made while it is
// written: enough that they are few, little enough that the last one has
// little left to wait for.
inline constexpr std::size_t kSyncEveryBytes = std::size_t{4} << 20;

class ReplacementFile {
 public:
  ReplacementFile() = default;
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;
  ~ReplacementFile();

  // Prepares the replacement of `file_name`, which must not be the file
  // `input` (when there is one).
  void Open(const std::string& file_name, std::optional<FileIdentity> input);
  void Write(std::string_view bytes);
  void Commit();

 private:
  void CheckReplaceable(const struct stat& st, std::optional<FileIdentity> input);
  void CreateTemporary(mode_t mode);
  // `name` in the folder is the temporary this object made.
  bool HoldsTemporary(const std::string& name) const;
  void KeepAttributes(const struct stat& st, int target);
  void KeepAccessAcl(const std::string& source, mode_t mode, bool group_kept);
  void KeepUserAttributes(const std::string& source);
  bool FolderStillThere() const;
  std::string FolderShown() const;
  void Discard() noexcept;
  // Removes the temporary and throws the failure with its cause.
  [[noreturn]] void Fail(std::string_view cause);

  std::string name_;         // as the job holds it, for messages
  Descriptor start_;         // the current folder, for a relative name
  Descriptor folder_;        // the folder of the file finally replaced
  std::string folder_path_;  // how it was reached; empty: the current folder
  std::string base_;         // the file's name in it
  std::string temp_;         // the temporary's name in it; empty: none
  FileIdentity temp_identity_{};
  int fd_ = -1;              // the temporary, open for writing
  std::size_t written_ = 0;  // bytes written to it
  // The syncs of a large file while it is written, from its first
  // kSyncEveryBytes on; and how much was written at the last one asked.
  std::unique_ptr<DataSync> sync_;
  std::size_t sync_asked_at_ = 0;
};

}  // namespace norvex
