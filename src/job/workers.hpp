// The workers of one job: started once for the job and handed its tasks as
// they come (a piece of the input to read, its points to convert), each
// task taken by the first worker free, in the order given.  The thread that
// runs the job is worker 0 and takes tasks too whenever it waits for one to
// end; the others are threads started as the tasks outnumber the idle
// workers, up to the job's count, so that a job of a few points starts
// none.  A task is told which worker runs it, so that what a worker must
// have to itself (a PROJ context) is that worker's.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "posix/cores.hpp"

namespace norvex {

// The most workers a job starts, whatever the machine: each datum worker
// holds a PROJ context of its own.
inline constexpr int kMaxWorkers = 64;

// How many workers a job uses: the processors it may run on (the affinity
// mask, the cgroup's CPU limit), not the machine's count.
inline int JobWorkers() { return std::min(AvailableCores(), kMaxWorkers); }

class Workers {
 public:
  // A task of worker `worker` (0 .. count() - 1).  It must not throw: what
  // fails in it is kept where the job looks for it.
  using Task = std::function<void(int worker)>;

  // `count` workers in all, worker 0 included (at least 1).
  explicit Workers(int count);
  // Drops the tasks not begun, waits for those running, ends the threads.
  ~Workers();
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  int count() const { return count_; }

  // Queues `task`, starting one more thread when no worker is idle and the
  // count allows (no thread to be had: the others, worker 0 at least, take
  // it).
  void Submit(Task task);

  // Runs queued tasks as worker 0 until `done()` holds; `done` is asked
  // with the workers' lock held (it must not take another), first and
  // after every Finish.
  void WaitUntil(const std::function<bool()>& done);

  // Makes `change` (what a task has done, as WaitUntil's `done` reads it)
  // under the workers' lock, and has WaitUntil ask again.
  void Finish(const std::function<void()>& change);

 private:
  void Run(int worker);

  const int count_;
  std::mutex mutex_;
  std::condition_variable work_;     // a task queued, or the end
  std::condition_variable changed_;  // a task finished, or queued
  std::deque<Task> queue_;
  std::vector<std::thread> threads_;
  int idle_ = 0;
  bool no_more_threads_ = false;
  bool stopping_ = false;
};

}  // namespace norvex
