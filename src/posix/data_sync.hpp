// posix/: a file's data synced on a thread of its own while it is still
// being written.
//
// On a disk whose cache must be flushed for data to be durable (any virtual
// disk, most SSDs), a sync costs about as much as the bytes written since
// the last one: a large file synced once at its end waits there for all of
// them, after every other part of the job is done.  Syncs asked for as the
// file grows take that time while the job still works, and leave the last
// sync the last bytes only.  The one at the end stays the caller's: it is
// what says the file is on the disk.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

namespace norvex {

class DataSync {
 public:
  explicit DataSync(int fd) : fd_(fd) {}
  ~DataSync() { Stop(); }
  DataSync(const DataSync&) = delete;
  DataSync& operator=(const DataSync&) = delete;

  // An fdatasync of what the file holds now, on the thread (started at the
  // first request, with every signal blocked, so that no handler runs on
  // it); a request while one is running is served after it.  Without a
  // thread to be had, nothing: the caller's sync does it all.
  void Request();
  // The errno of the first of these syncs that failed, 0 while none has.
  // A failed sync can be told only once (a later fsync of the file may
  // succeed over the lost bytes), so this is the caller's to check.
  int error();
  // Waits for the sync running, if any, drops one not begun, and ends the
  // thread; then error().
  int Stop() noexcept;

 private:
  void Run();

  const int fd_;
  std::mutex mutex_;
  std::condition_variable asked_;
  std::thread thread_;
  bool pending_ = false;
  bool stopping_ = false;
  bool no_thread_ = false;
  int error_ = 0;
};

}  // namespace norvex
