#include "posix/data_sync.hpp"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "posix/descriptor.hpp"

namespace norvex {

void DataSync::Request() {
  std::unique_lock lock(mutex_);
  if (stopping_ || no_thread_) return;
  pending_ = true;
  if (thread_.joinable()) {
    lock.unlock();
    asked_.notify_one();
    return;
  }
  // The thread inherits this thread's mask: every signal blocked while it
  // is made, the mask restored after.
  sigset_t all;
  sigset_t kept;
  ::sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &kept);
  try {
    thread_ = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    no_thread_ = true;  // the address space or the system's limit
    pending_ = false;
  }
  ::pthread_sigmask(SIG_SETMASK, &kept, nullptr);
}

int DataSync::error() {
  const std::lock_guard lock(mutex_);
  return error_;
}

int DataSync::Stop() noexcept {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
    pending_ = false;
  }
  asked_.notify_one();
  if (thread_.joinable()) thread_.join();
  return error();
}

void DataSync::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    asked_.wait(lock, [this] { return pending_ || stopping_; });
    if (stopping_) return;
    pending_ = false;
    lock.unlock();
    const int failure =
        RetryOnInterrupt([this] { return ::fdatasync(fd_); }) != 0 ? errno : 0;
    lock.lock();
    if (error_ == 0) error_ = failure;
  }
}

}  // namespace norvex
