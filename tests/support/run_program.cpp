#include "support/run_program.hpp"

#include <fcntl.h>
#include <grp.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace norvex::testing {

namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Everything the child needs, prepared before fork: between fork and exec
// only async-signal-safe calls are made.
struct ChildPlan {
  int in = -1;
  int out = -1;  // -1: closed
  int err = -1;
  const char* folder = nullptr;
  std::vector<std::pair<int, rlim_t>> limits;
  std::vector<int> ignored_signals;
  std::optional<uid_t> uid;
  std::optional<gid_t> gid;
  char* const* argv = nullptr;
  char* const* envp = nullptr;
  const char* program = nullptr;
  const std::function<int()>* body = nullptr;  // run in place of the program
};

// noexcept: an exception from a body ends the child here, and never
// unwinds into the copy of the test runner.
[[noreturn]] void BecomeChild(const ChildPlan& plan) noexcept {
  if (plan.body == nullptr) {
    // The test runner's signal handling is not the program's.
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig = 1; sig < NSIG; ++sig) ::signal(sig, SIG_DFL);
    for (const int sig : plan.ignored_signals) ::signal(sig, SIG_IGN);
  }

  ::dup2(plan.in, 0);
  if (plan.out >= 0) {
    ::dup2(plan.out, 1);
  } else {
    ::close(1);
  }
  ::dup2(plan.err, 2);
  if (plan.body == nullptr) ::close_range(3, ~0U, 0);
  if (plan.folder != nullptr && ::chdir(plan.folder) != 0) ::_exit(126);
  for (const auto& [resource, value] : plan.limits) {
    const rlimit limit{value, value};
    if (::setrlimit(resource, &limit) != 0) ::_exit(125);
  }
  if (plan.gid) {
    if (::setgroups(0, nullptr) != 0 || ::setresgid(*plan.gid, *plan.gid, *plan.gid) != 0)
      ::_exit(124);
  }
  if (plan.uid && ::setresuid(*plan.uid, *plan.uid, *plan.uid) != 0) ::_exit(124);
  if (plan.body != nullptr) {
    const int status = (*plan.body)();
    std::fflush(nullptr);
    ::_exit(status);
  }
  ::execve(plan.program, plan.argv, plan.envp);
  ::_exit(127);
}

}  // namespace

struct StartedProgram::Capture {
  std::filesystem::path folder;
  std::thread writer;
  int pipe_reader_end = -1;  // kept open for a pipe nobody reads, until the end

  ~Capture() {
    if (writer.joinable()) writer.join();
    if (pipe_reader_end >= 0) ::close(pipe_reader_end);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
};

StartedProgram::StartedProgram(const ProgramRun& run, const std::function<int()>* body)
    : capture_(new Capture), timeout_(run.timeout) {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "norvex-run-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
  capture_->folder = pattern;
  const std::string out_path = capture_->folder / "stdout";
  const std::string err_path = capture_->folder / "stderr";

  std::vector<std::string> arg_texts{run.program};
  arg_texts.insert(arg_texts.end(), run.args.begin(), run.args.end());
  std::vector<char*> argv;
  for (std::string& a : arg_texts) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_texts;
  std::vector<char*> envp;
  if (run.environment) {
    env_texts = *run.environment;
    for (std::string& e : env_texts) envp.push_back(e.data());
    envp.push_back(nullptr);
  }

  ChildPlan plan;
  plan.program = run.program.c_str();
  plan.argv = argv.data();
  plan.envp = run.environment ? envp.data() : environ;
  plan.folder = run.folder.empty() ? nullptr : run.folder.c_str();
  plan.limits = run.limits;
  plan.ignored_signals = run.ignored_signals;
  plan.uid = run.uid;
  plan.gid = run.gid;
  plan.body = body;

  int stdin_pipe[2] = {-1, -1};
  if (run.stdin_bytes) {
    if (::pipe2(stdin_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    plan.in = stdin_pipe[0];
  } else {
    plan.in = ::open(run.stdin_file ? run.stdin_file->c_str() : "/dev/null",
                     O_RDONLY | O_CLOEXEC);
  }
  plan.err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  int out_pipe[2] = {-1, -1};
  switch (run.out) {
    case ProgramRun::Stdout::Captured:
      plan.out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      break;
    case ProgramRun::Stdout::FullDevice:
      plan.out = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
      break;
    case ProgramRun::Stdout::PipeWithoutReader:
      if (::pipe2(out_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
      plan.out = out_pipe[1];
      ::close(out_pipe[0]);  // nobody reads: a write gets EPIPE
      break;
    case ProgramRun::Stdout::Closed:
      break;
  }
  if (plan.in < 0 || plan.err < 0 ||
      (run.out != ProgramRun::Stdout::Closed && plan.out < 0)) {
    throw std::runtime_error("cannot prepare the standard descriptors");
  }

  // What the test has written and not yet flushed stays the test's: a
  // body's child would flush it again into what it captures.
  std::fflush(nullptr);
  pid_ = ::fork();
  if (pid_ == 0) BecomeChild(plan);
  const int fork_error = errno;
  ::close(plan.in);
  ::close(plan.err);
  if (plan.out >= 0) ::close(plan.out);
  if (pid_ < 0) {
    if (stdin_pipe[1] >= 0) ::close(stdin_pipe[1]);
    errno = fork_error;
    throw std::runtime_error("fork");
  }
  if (run.stdin_bytes) {
    const int fd = stdin_pipe[1];
    capture_->writer = std::thread([fd, bytes = *run.stdin_bytes] {
      // A program that stops reading must not end the test with SIGPIPE:
      // blocked here, and taken back if the write raised it.
      sigset_t pipe_signal;
      ::sigemptyset(&pipe_signal);
      ::sigaddset(&pipe_signal, SIGPIPE);
      ::pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
      std::size_t done = 0;
      while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {  // the program closed its end
          const timespec now{0, 0};
          ::sigtimedwait(&pipe_signal, nullptr, &now);
          break;
        }
        done += static_cast<std::size_t>(n);
      }
      ::close(fd);
    });
  }
}

StartedProgram::~StartedProgram() {
  if (!waited_) Wait();
  delete capture_;
}

void StartedProgram::Signal(int sig) const {
  if (!waited_) ::kill(pid_, sig);
}

ProgramResult StartedProgram::Wait() {
  if (waited_) return result_;
  waited_ = true;
  const auto deadline = std::chrono::steady_clock::now() + timeout_;
  int wstatus = 0;
  for (;;) {
    const pid_t done = ::waitpid(pid_, &wstatus, WNOHANG);
    if (done == pid_) break;
    if (done < 0 && errno != EINTR) break;
    if (std::chrono::steady_clock::now() > deadline) {
      result_.timed_out = true;
      ::kill(pid_, SIGKILL);
      while (::waitpid(pid_, &wstatus, 0) < 0 && errno == EINTR) {
      }
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (WIFEXITED(wstatus)) result_.status = WEXITSTATUS(wstatus);
  if (WIFSIGNALED(wstatus)) {
    result_.signal = WTERMSIG(wstatus);
    result_.status = 128 + result_.signal;
  }
  if (capture_->writer.joinable()) capture_->writer.join();
  result_.out = Slurp(capture_->folder / "stdout");
  result_.err = Slurp(capture_->folder / "stderr");
  return result_;
}

ProgramResult RunProgram(const ProgramRun& run) { return StartedProgram(run).Wait(); }

ProgramResult RunInChild(const ChildRun& run, const std::function<int()>& body) {
  const ProgramRun plan{
      .limits = run.limits, .uid = run.uid, .gid = run.gid, .timeout = run.timeout};
  return StartedProgram(plan, &body).Wait();
}

}  // namespace norvex::testing
