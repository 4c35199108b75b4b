#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <limits>
#include <sstream>
#include <utility>
#include <vector>

#include "files/output_file.hpp"
#include "files/point_table.hpp"
#include "job/job_failure.hpp"
#include "support/temp_dir.hpp"

namespace norvex {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;
using Points = std::vector<std::pair<double, double>>;

Points ReadPoints(const std::string& content) {
  std::istringstream in(content);
  const auto table = ReadPointTable(in, "in.txt");
  Points points;
  for (int r = 0; r < table->count; ++r)
    points.emplace_back(table->rows[r][0], table->rows[r][1]);
  return points;
}

std::string FailureOf(const std::string& content) {
  try {
    ReadPoints(content);
  } catch (const JobFailure& failure) {
    return failure.what();
  }
  return "(no failure)";
}

struct ReadCase {
  const char* what;
  std::string content;
  Points points;
};

TEST(ReadPointTable, LayoutsThatReadAsPoints) {
  const ReadCase cases[] = {
      {"header only", "X30,Y30\r\n", {}},
      {"header without line end", "X30,Y30", {}},
      {"one point per line",
       "X,Y\r\n500000,4400000\r\n-3.5,40.5\r\n",
       {{500000, 4400000}, {-3.5, 40.5}}},
      {"a point on the header line is skipped", "500000,4400000\r\n1,2\r\n", {{1, 2}}},
      {"two points on one line", "h\r\n1,2,3,4\r\n", {{1, 2}, {3, 4}}},
      {"one number per line", "h\r\n1\r\n2\r\n", {{1, 2}}},
      {"a decimal comma splits a number", "h\r\n4500,5\r\n", {{4500, 5}}},
      {"LF line ends", "h\n1,2\n3,4", {{1, 2}, {3, 4}}},
      {"lone CR line ends", "h\r1,2\r3,4\r", {{1, 2}, {3, 4}}},
      {"blanks and tabs around and between",
       "h\r\n  1 ,\t2  \r\n3 4\r\n\t5\t6\r\n",
       {{1, 2}, {3, 4}, {5, 6}}},
      {"blank lines are skipped",
       "h\r\n\r\n1,2\r\n   \r\n\r\n3,4\r\n\r\n",
       {{1, 2}, {3, 4}}},
      {"byte-order mark before the header", "\xEF\xBB\xBFX,Y\r\n1,2\r\n", {{1, 2}}},
      {"sign, exponent, bare fraction",
       "h\r\n+1.5,-2e3\r\n.25,-.5\r\n",
       {{1.5, -2000}, {0.25, -0.5}}},
      {"the text written for every double reads back",
       "h\r\n-168908.0355,0\r\n0.0001,122632.4709\r\n",
       {{-168908.0355, 0}, {0.0001, 122632.4709}}},
  };
  for (const ReadCase& c : cases) EXPECT_EQ(ReadPoints(c.content), c.points) << c.what;
}

TEST(ReadPointTable, FailuresNameTheFileOrTheLine) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "El fichero de entrada está vacío: in.txt"},
      {"h\r\n1,2,3\r\n",
       "El fichero de entrada termina a mitad de un punto (línea 2): falta la segunda "
       "coordenada"},
      {"h\r\n1,2\r\n\r\n3\r\n",
       "El fichero de entrada termina a mitad de un punto (línea 4): falta la segunda "
       "coordenada"},
      {"h\r\n1,2\r\nabc,4\r\n", "Línea 3 del fichero de entrada: «abc» no es un número"},
      {"h\r\n1,,2\r\n", "Línea 2 del fichero de entrada: «» no es un número"},
      {"h\r\n1,2,\r\n", "Línea 2 del fichero de entrada: «» no es un número"},
      {"h\r\nnan,1\r\n", "Línea 2 del fichero de entrada: «nan» no es un número"},
      {"h\r\n1,inf\r\n", "Línea 2 del fichero de entrada: «inf» no es un número"},
      {"h\r\n1e400,1\r\n", "Línea 2 del fichero de entrada: «1e400» no es un número"},
      {"h\r\n0x10,1\r\n", "Línea 2 del fichero de entrada: «0x10» no es un número"},
      {"h\r\n\"1\",2\r\n", "Línea 2 del fichero de entrada: «\"1\"» no es un número"},
      {"h\r\n1;2\r\n", "Línea 2 del fichero de entrada: «1;2» no es un número"},
      {"h\r\n+-1,2\r\n", "Línea 2 del fichero de entrada: «+-1» no es un número"},
      {"h\r\n1," + std::string(100, 'x') + "\r\n",
       "Línea 2 del fichero de entrada: «" + std::string(40, 'x') + "…» no es un número"},
  };
  for (const auto& [content, message] : cases)
    EXPECT_EQ(FailureOf(content), message) << content;
}

std::string PointsFile(int count) {
  std::string content = "X29,Y29\r\n";
  for (int i = 0; i < count; ++i) content += std::to_string(400000 + i) + ",4400000\r\n";
  return content;
}

TEST(ReadPointTable, HoldsTenThousandPointsAndNoMore) {
  std::istringstream full(PointsFile(kMaxPoints));
  const auto table = ReadPointTable(full, "in.txt");
  ASSERT_EQ(table->count, kMaxPoints);
  EXPECT_EQ(table->rows[kMaxPoints - 1][0], 400000 + kMaxPoints - 1);
  EXPECT_EQ(table->lines[kMaxPoints - 1], kMaxPoints + 1);

  const std::string too_many =
      "El fichero de entrada tiene más de 10000 puntos; el máximo es 10000";
  EXPECT_EQ(FailureOf(PointsFile(kMaxPoints + 1)), too_many);
  // The 10,001st point is refused before it is read.
  EXPECT_EQ(FailureOf(PointsFile(kMaxPoints) + "abc,1\r\n"), too_many);
}

TEST(ReadPointTable, FileThatCannotBeOpened) {
  TempDir dir;
  for (const std::string& name : {dir / "missing.txt", dir.path().string()}) {
    try {
      ReadPointTable(name);
      ADD_FAILURE() << name;
    } catch (const JobFailure& failure) {
      EXPECT_EQ(std::string(failure.what()),
                "No se puede abrir el fichero de entrada: " + name);
    }
  }
}

TEST(NumberText, ShortestRoundTripInPlainNotation) {
  const std::pair<double, const char*> cases[] = {
      {0.0, "0"},
      {-0.0, "0"},
      {500000, "500000"},
      {-168908.0355, "-168908.0355"},
      {4403827.792, "4403827.792"},
      {0.0001, "0.0001"},
      {-0.008472222222222223, "-0.008472222222222223"},
      {2730000000.5, "2730000000.5"},
      {1e22, "10000000000000000000000"},
      {5e-324, nullptr},
  };
  for (const auto& [value, expected] : cases) {
    const std::string text = NumberText(value);
    if (expected) {
      EXPECT_EQ(text, expected);
    }
    EXPECT_EQ(text.find_first_of("eE, "), std::string::npos) << text;
    double back = 0;
    std::from_chars(text.data(), text.data() + text.size(), back);
    EXPECT_EQ(back, value) << text;
  }
}

class OutputFileTest : public ::testing::Test {
 protected:
  TempDir dir;
  const std::string name = dir / "out.txt";

  void WriteJob(const std::string& target) {
    OutputFile out;
    OpenOutputFile(out, target, "X30,Y30");
    WriteOutputRecord(out, 122632.4709, 4207327.0062);
    WriteOutputRecord(out, 500000, -3507401.3362);
    out.Commit();
  }
};

constexpr const char* kJobBytes =
    "X30,Y30\r\n122632.4709,4207327.0062\r\n500000,-3507401.3362\r\n";

TEST_F(OutputFileTest, HeaderAndRecordsEndedByCrLf) {
  WriteJob(name);
  EXPECT_EQ(ReadFile(name), kJobBytes);
  EXPECT_EQ(dir.EntryCount(), 1);
}

TEST_F(OutputFileTest, NothingReachesTheOutputNameBeforeCommit) {
  WriteFile(name, "old contents\r\n");
  {
    OutputFile out;
    OpenOutputFile(out, name, "LONGITUD,LATITUD");
    for (int i = 0; i < 20000; ++i) WriteOutputRecord(out, i, i);  // past any buffer
    EXPECT_EQ(ReadFile(name), "old contents\r\n");
  }  // dropped without Commit, as on a failure
  EXPECT_EQ(ReadFile(name), "old contents\r\n");
  EXPECT_EQ(dir.EntryCount(), 1);
}

TEST_F(OutputFileTest, ReplacingKeepsPermissions) {
  WriteFile(name, "old");
  ASSERT_EQ(::chmod(name.c_str(), 0640), 0);
  WriteJob(name);
  struct stat st {};
  ASSERT_EQ(::stat(name.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(ReadFile(name), kJobBytes);
}

TEST_F(OutputFileTest, NewFileGetsTheUsualPermissions) {
  const mode_t mask = ::umask(027);
  WriteJob(name);
  ::umask(mask);
  struct stat st {};
  ASSERT_EQ(::stat(name.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(OutputFileTest, SymbolicLinkReplacesTheFileItPointsTo) {
  std::filesystem::create_directory(dir / "real");
  const std::string real = dir / "real/data.txt";
  WriteFile(real, "old");
  std::filesystem::create_symlink(real, name);
  WriteJob(name);
  EXPECT_TRUE(std::filesystem::is_symlink(name));
  EXPECT_EQ(ReadFile(real), kJobBytes);
}

TEST_F(OutputFileTest, DanglingLinkCreatesTheFileItNames) {
  std::filesystem::create_directory(dir / "real");
  std::filesystem::create_symlink("real/new.txt", name);  // relative to the link
  WriteJob(name);
  EXPECT_TRUE(std::filesystem::is_symlink(name));
  EXPECT_EQ(ReadFile(dir / "real/new.txt"), kJobBytes);
}

TEST_F(OutputFileTest, LinksThatLoopAreNotReplaced) {
  std::filesystem::create_symlink(dir / "b.txt", dir / "a.txt");
  std::filesystem::create_symlink(dir / "a.txt", dir / "b.txt");
  EXPECT_THROW(WriteJob(dir / "a.txt"), JobFailure);
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "a.txt"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "b.txt"));
  EXPECT_EQ(dir.EntryCount(), 2);
}

TEST_F(OutputFileTest, CannotCreate) {
  std::filesystem::create_directory(dir / "folder");
  for (const std::string& target : {dir / "no-such-folder/out.txt", dir / "folder"}) {
    try {
      WriteJob(target);
      ADD_FAILURE() << target;
    } catch (const JobFailure& failure) {
      EXPECT_EQ(std::string(failure.what()),
                "No se puede crear el fichero de salida: " + target);
    }
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir / "folder"));
}

// Root may write every file, so as root the check runs in a child process
// that has given up its privileges.
TEST_F(OutputFileTest, ReadOnlyFileIsNotReplaced) {
  WriteFile(name, "old");
  ASSERT_EQ(::chmod(name.c_str(), 0444), 0);
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  const auto attempt = [&] {
    try {
      WriteJob(name);
    } catch (const JobFailure&) {
      return true;
    }
    return false;
  };
  if (::geteuid() != 0) {
    EXPECT_TRUE(attempt());
  } else {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const bool dropped = ::setgid(65534) == 0 && ::setuid(65534) == 0;
      ::_exit(dropped && attempt() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(ReadFile(name), "old");
  EXPECT_EQ(dir.EntryCount(), 1);
}

}  // namespace
}  // namespace norvex
