// The walk of a path one name at a time (posix/path_walk.hpp) that the datum
// loader and the output file share: where it ends, what it names, and where
// a rule or a call stops it.  And the processors a job may run on
// (posix/cores.hpp).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "posix/cores.hpp"
#include "posix/path_walk.hpp"
#include "support/run_program.hpp"
#include "support/temp_dir.hpp"

namespace norvex {
namespace {

namespace fs = std::filesystem;

// Passes everything but the files whose inodes it is given.
class Refusing : public WalkRule {
 public:
  std::set<ino_t> refused;
  bool MayStartAt(const struct stat& folder) const override {
    return refused.count(folder.st_ino) == 0;
  }
  bool MayPass(const struct stat& entry, const struct stat&) const override {
    return refused.count(entry.st_ino) == 0;
  }
};

ino_t InodeOf(const fs::path& path) {
  struct stat st {};
  ::lstat(path.c_str(), &st);
  return st.st_ino;
}

struct WalkCase {
  const char* what;
  std::string path;  // from the start folder, named "base"
  WalkEnd end = WalkEnd::Reached;
  std::string folder{};  // Reached: the folder's path as the walk names it
  std::string name{};
  bool exists = true;  // Reached with a name: the name is there
  std::string at{};    // Refused, Failed
  int error = 0;       // Failed
};

TEST(PathWalk, EndsWhereTheKernelWouldAndNamesItsWay) {
  const testing::TempDir dir;
  const fs::path root = dir.path();
  fs::create_directories(root / "a/b");
  testing::WriteFile(root / "a/b/f.txt", "f");
  fs::create_symlink("a/b", root / "rel");
  fs::create_symlink(root / "a/b", root / "abs");
  fs::create_symlink("../b/f.txt", root / "a/b/up");
  fs::create_symlink("loop", root / "loop");
  fs::create_symlink("a", root / "bad");
  // A chain of 41 links, one more than the kernel follows.
  for (int i = 0; i < 41; ++i) {
    fs::create_symlink(i == 40 ? std::string("a") : "chain" + std::to_string(i + 1),
                       root / ("chain" + std::to_string(i)));
  }
  Refusing rule;
  rule.refused.insert(InodeOf(root / "bad"));
  const std::string up = "../" + root.filename().string();

  const WalkCase cases[] = {
      {.what = "a file", .path = "a/b/f.txt", .folder = "base/a/b", .name = "f.txt"},
      {.what = "a name not there",
       .path = "a/b/new.txt",
       .folder = "base/a/b",
       .name = "new.txt",
       .exists = false},
      {.what = "a folder by its name", .path = "a/b", .folder = "base/a", .name = "b"},
      {.what = "a folder by a trailing slash", .path = "a/b/", .folder = "base/a/b"},
      {.what = "a folder by a trailing ..", .path = "a/b/..", .folder = "base/a"},
      {.what = "back up the way it came",
       .path = "a/../a/./b//f.txt",
       .folder = "base/a/b",
       .name = "f.txt"},
      {.what = "a relative link on the way",
       .path = "rel/f.txt",
       .folder = "base/a/b",
       .name = "f.txt"},
      {.what = "an absolute link on the way, named from the root",
       .path = "abs/f.txt",
       .folder = (root / "a/b").string(),
       .name = "f.txt"},
      {.what = "a last link whose text goes up from its folder",
       .path = "a/b/up",
       .folder = "base/a/b",
       .name = "f.txt"},
      {.what = "above the start folder",
       .path = up + "/a/b/f.txt",
       .folder = "base/../" + root.filename().string() + "/a/b",
       .name = "f.txt"},
      {.what = "a file taken for a folder",
       .path = "a/b/f.txt/",
       .end = WalkEnd::Failed,
       .at = "base/a/b/f.txt",
       .error = ENOTDIR},
      {.what = "a folder not there",
       .path = "no/f.txt",
       .end = WalkEnd::Failed,
       .at = "base/no",
       .error = ENOENT},
      {.what = "a link to itself",
       .path = "loop",
       .end = WalkEnd::Failed,
       .at = "base/loop",
       .error = ELOOP},
      {.what = "41 links",
       .path = "chain0/b",
       .end = WalkEnd::Failed,
       .at = "base/chain40",
       .error = ELOOP},
      {.what = "a link the rule refuses",
       .path = "bad/b/f.txt",
       .end = WalkEnd::Refused,
       .at = "base/bad"},
  };
  const Descriptor start(::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  for (const WalkCase& c : cases) {
    SCOPED_TRACE(c.what);
    const PathWalk walk = WalkPath(start.get(), "base", c.path, rule);
    EXPECT_EQ(walk.end, c.end);
    if (c.end != WalkEnd::Reached) {
      EXPECT_EQ(walk.at, c.at);
      EXPECT_EQ(walk.error, c.error);
      continue;
    }
    EXPECT_EQ(walk.folder.path, c.folder);
    EXPECT_EQ(walk.name, c.name);
    EXPECT_EQ(walk.file.valid(), c.exists && !c.name.empty());
    // The folder held is the very folder the path leads to.
    struct stat held {};
    ASSERT_EQ(::fstat(walk.folder.fd.get(), &held), 0);
    const fs::path real = c.folder.starts_with('/') ? fs::path(c.folder)
                          : c.folder == "base"      ? root
                                                    : root / c.folder.substr(5);
    EXPECT_EQ(held.st_ino, InodeOf(fs::canonical(real)));
  }

  // The rule is asked about the folder the walk starts from, "/" included.
  Refusing start_refused;
  start_refused.refused.insert(InodeOf(root));
  EXPECT_EQ(WalkPath(start.get(), "base", "a", start_refused).at, "base");
  Refusing root_refused;
  root_refused.refused.insert(InodeOf("/"));
  const PathWalk from_root = WalkPath(start.get(), "base", "abs/f.txt", root_refused);
  EXPECT_EQ(from_root.end, WalkEnd::Refused);
  EXPECT_EQ(from_root.at, "/");
}

// A process narrowed to some processors, as taskset narrows it, counts
// those: never the machine's.
TEST(AvailableCores, AreTheAffinityMasks) {
  cpu_set_t mask;
  CPU_ZERO(&mask);
  ASSERT_EQ(::sched_getaffinity(0, sizeof mask, &mask), 0);
  std::vector<int> allowed;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &mask)) allowed.push_back(cpu);
  ASSERT_FALSE(allowed.empty());
  const int here = AvailableCores();
  EXPECT_LE(here, static_cast<int>(allowed.size()));
  // A mask of one processor, and of two where there are two to be had: a
  // cgroup's limit, if any, is no lower than what the test itself has.
  for (const std::size_t narrowed : {std::size_t{1}, std::size_t{2}}) {
    if (narrowed > allowed.size() || static_cast<int>(narrowed) > here) continue;
    SCOPED_TRACE(narrowed);
    const testing::ProgramResult child = testing::RunInChild({}, [&] {
      cpu_set_t set;
      CPU_ZERO(&set);
      for (std::size_t i = 0; i < narrowed; ++i) CPU_SET(allowed[i], &set);
      if (::sched_setaffinity(0, sizeof set, &set) != 0) return 100;
      return AvailableCores();
    });
    EXPECT_EQ(child.status, static_cast<int>(narrowed));
  }
}

// cpu.max: the quota over the period, whole processors rounded up.
TEST(AvailableCores, CgroupLimitReadsAsWholeProcessors) {
  const std::pair<const char*, std::optional<int>> cases[] = {
      {"max 100000\n", std::nullopt}, {"200000 100000\n", 2},
      {"150000 100000\n", 2},         {"50000 100000\n", 1},
      {"100000 100000", 1},           {"1000 100000\n", 1},
      {"800000 50000\n", 16},         {"", std::nullopt},
      {"max\n", std::nullopt},        {"abc 100000\n", std::nullopt},
      {"200000 0\n", std::nullopt},   {"-5 100000\n", std::nullopt},
  };
  for (const auto& [text, cores] : cases) EXPECT_EQ(CoresOfCpuMax(text), cores) << text;
}

}  // namespace
}  // namespace norvex
