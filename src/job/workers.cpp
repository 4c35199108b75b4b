#include "job/workers.hpp"

#include <system_error>
#include <utility>

namespace norvex {

Workers::Workers(int count) : count_(std::max(count, 1)) {}

Workers::~Workers() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
    queue_.clear();
  }
  work_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void Workers::Submit(Task task) {
  std::unique_lock lock(mutex_);
  if (stopping_) return;
  queue_.push_back(std::move(task));
  const int started = static_cast<int>(threads_.size());
  if (idle_ == 0 && !no_more_threads_ && started + 1 < count_) {
    try {
      threads_.emplace_back([this, worker = started + 1] { Run(worker); });
    } catch (const std::system_error&) {
      no_more_threads_ = true;  // the address space or the system's limit
    }
  } else if (idle_ > 0) {
    work_.notify_one();
  }
  lock.unlock();
  changed_.notify_all();
}

void Workers::Run(int worker) {
  std::unique_lock lock(mutex_);
  for (;;) {
    while (queue_.empty() && !stopping_) {
      ++idle_;
      work_.wait(lock);
      --idle_;
    }
    if (stopping_) return;
    Task task = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    task(worker);
    task = nullptr;  // what it holds goes outside the lock
    lock.lock();
  }
}

void Workers::WaitUntil(const std::function<bool()>& done) {
  std::unique_lock lock(mutex_);
  while (!done()) {
    if (queue_.empty()) {
      changed_.wait(lock);
      continue;
    }
    Task task = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    task(0);
    task = nullptr;
    lock.lock();
  }
}

void Workers::Finish(const std::function<void()>& change) {
  {
    const std::lock_guard lock(mutex_);
    change();
  }
  changed_.notify_all();
}

}  // namespace norvex
