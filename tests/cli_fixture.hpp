// What the tests of norvex-cli share: a fresh folder per test with the
// command run in its work/ folder, the failures' closing line, and a run
// stopped while its temporary file is in place.
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "support/expected_texts.hpp"
#include "support/run_program.hpp"
#include "support/temp_dir.hpp"

namespace norvex::cli_testing {

using norvex::testing::ReadFile;
using norvex::testing::TempDir;
using norvex::testing::WriteFile;
using Args = std::vector<std::string>;
using Outcome = norvex::testing::ProgramResult;

// Where the command's stdout goes, and limits set in the child.
struct Setting {
  using Stdout = testing::ProgramRun::Stdout;
  Stdout out = Stdout::Captured;
  rlim_t file_size_limit = RLIM_INFINITY;
};

// Each test has a folder of its own: the command runs in work/, so that a
// listing of work/ shows exactly the files the job made.
class CliTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return dir_ / ("work/" + name); }

  void SetUp() override { std::filesystem::create_directory(dir_ / "work"); }

  // Runs norvex-cli in the work folder with `args` as its argument vector;
  // nothing passes through a shell.
  testing::ProgramRun Run(const Args& args) const {
    return {.program = program_, .args = args, .folder = dir_ / "work"};
  }

  Outcome Cli(const Args& args, const Setting& setting = Setting()) const {
    testing::ProgramRun run = Run(args);
    run.out = setting.out;
    if (setting.file_size_limit != RLIM_INFINITY)
      run.limits.push_back({RLIMIT_FSIZE, setting.file_size_limit});
    return testing::RunProgram(run);
  }

  void Put(const std::string& name, const std::string& bytes) const {
    WriteFile(Path(name), bytes);
  }
  std::string Get(const std::string& name) const { return ReadFile(Path(name)); }

  // `args` is a usage error in a work folder holding in.txt alone: status 2,
  // `warning` on stderr, nothing on stdout, and no file made.
  void ExpectUsageError(const Args& args, const std::string& warning) const {
    const Outcome run = Cli(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, warning);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(Listing(), std::set<std::string>{"in.txt"});
  }

  // Every name in the work folder, hidden ones (a temporary file) included.
  std::set<std::string> Listing() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path() / "work"))
      names.insert(entry.path().filename().string());
    return names;
  }

  TempDir dir_;
  std::string program_ = NORVEX_CLI;  // a test may run a copy elsewhere
};

// The arguments `a`, then those of `b`.
inline Args Join(Args a, const Args& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A message of norvex-cli's on stderr is a line; a failure's second line.
inline std::string Line(const char* text) { return std::string(text) + "\n"; }
inline const std::string kUnchanged = Line(norvex::testing::expected::kOutputUnchanged);

// Whether `folder` holds a temporary of the job's.
inline bool HasTemporary(const std::string& folder) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    if (entry.path().filename().string().find(".norvex-") != std::string::npos)
      return true;
  }
  return false;
}

// Starts `run` and stops it (SIGSTOP) while its temporary is in `folder`,
// so that the test can act at that moment; starts it again, after
// `reset()`, when a run ends before it can be stopped there.  Null when no
// run could be.
inline std::unique_ptr<testing::StartedProgram> StoppedWhileWriting(
    const testing::ProgramRun& run, const std::string& folder,
    const std::function<void()>& reset) {
  for (int attempt = 0; attempt < 50; ++attempt) {
    reset();
    auto program = std::make_unique<testing::StartedProgram>(run);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    siginfo_t info{};
    while (!HasTemporary(folder) && std::chrono::steady_clock::now() < deadline) {
      info.si_pid = 0;
      ::waitid(P_PID, program->pid(), &info, WEXITED | WNOHANG | WNOWAIT);
      if (info.si_pid != 0) break;  // ended
    }
    program->Signal(SIGSTOP);
    info = {};
    ::waitid(P_PID, program->pid(), &info, WSTOPPED | WEXITED | WNOWAIT);
    if (info.si_code == CLD_STOPPED && HasTemporary(folder)) return program;
    program->Signal(SIGCONT);
    program->Wait();
  }
  return nullptr;
}

}  // namespace norvex::cli_testing
