// One way to start a program from a test: a real process, its arguments
// passed as a vector (no shell), its environment, working folder, standard
// input, resource limits and, for a test run as root, another user's numeric
// ids; its exit status, stdout and stderr come back when it ends.  And one
// way to run the test's own code in a child process, under the same limits
// and ids, with the same result.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace norvex::testing {

struct ProgramRun {
  std::string program{};            // a path, never looked up in PATH
  std::vector<std::string> args{};  // argv[1] onwards
  // NAME=VALUE entries; unset, the test's own environment.
  std::optional<std::vector<std::string>> environment{};
  std::string folder{};  // the working folder; empty, the test's own

  // Standard input: /dev/null, unless a file to read is named, or bytes to
  // be written through a pipe (the writer stops when the program closes it).
  std::optional<std::string> stdin_file{};
  std::optional<std::string> stdin_bytes{};

  enum class Stdout { Captured, Closed, FullDevice, PipeWithoutReader };
  Stdout out = Stdout::Captured;

  std::vector<std::pair<int, rlim_t>> limits{};  // RLIMIT_*, soft and hard alike

  // Signals the program starts with ignored, as nohup leaves SIGHUP; every
  // other one starts at its default action.
  std::vector<int> ignored_signals{};

  // Run as this user and group (setresgid, no supplementary groups,
  // setresuid): only a test run as root can.
  std::optional<uid_t> uid{};
  std::optional<gid_t> gid{};

  // The program is killed (SIGKILL) when it runs longer.
  std::chrono::milliseconds timeout = std::chrono::seconds(120);
};

struct ProgramResult {
  int status = -1;  // exit status; 128 + the signal's number when one ended it
  int signal = 0;   // the signal that ended it; 0 when it exited
  bool timed_out = false;
  std::string out;
  std::string err;
};

struct ChildRun;

// A program started and not yet waited for, so that a test can act on it
// while it runs (a signal at a chosen moment).  Waits for it when destroyed.
class StartedProgram {
 public:
  explicit StartedProgram(const ProgramRun& run) : StartedProgram(run, nullptr) {}
  ~StartedProgram();
  StartedProgram(const StartedProgram&) = delete;
  StartedProgram& operator=(const StartedProgram&) = delete;

  pid_t pid() const { return pid_; }
  void Signal(int sig) const;
  ProgramResult Wait();

 private:
  friend ProgramResult RunInChild(const ChildRun&, const std::function<int()>&);
  // With a body, the child runs it in place of the program.
  StartedProgram(const ProgramRun& run, const std::function<int()>* body);

  struct Capture;
  Capture* capture_;
  pid_t pid_ = -1;
  std::chrono::milliseconds timeout_;
  bool waited_ = false;
  ProgramResult result_;
};

// Starts the program and waits for its end.
ProgramResult RunProgram(const ProgramRun& run);

// The test's own code in a child process (forked, no program started): to
// act as another user, under a limit, or to be ended by a signal while the
// test goes on.  The child is a copy of the test, its signal actions and
// descriptors included; its stdin is /dev/null, its stdout and stderr are
// captured, and it ends with what `body` returns.  An exception that leaves
// `body` ends the child (SIGABRT), never returns into the test's copy.
struct ChildRun {
  std::vector<std::pair<int, rlim_t>> limits{};  // RLIMIT_*, soft and hard alike
  std::optional<uid_t> uid{};                    // as ProgramRun's
  std::optional<gid_t> gid{};
  std::chrono::milliseconds timeout = std::chrono::seconds(120);
};

ProgramResult RunInChild(const ChildRun& run, const std::function<int()>& body);

}  // namespace norvex::testing
