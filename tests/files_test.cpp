#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <optional>
#include <sstream>
#include <utility>
#include <vector>

#include "files/number_text.hpp"
#include "files/output_file.hpp"
#include "files/point_table.hpp"
#include "support/acl_text.hpp"
#include "support/expected_texts.hpp"
#include "support/random_bits.hpp"
#include "support/run_program.hpp"
#include "support/temp_dir.hpp"
#include "texts/job_failure.hpp"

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
  for (const InputRecord& row : table.rows) points.emplace_back(row.first, row.second);
  return points;
}

// The text of the failure that `read` ends with.
template <typename Read>
std::string FailureText(Read read) {
  try {
    read();
  } catch (const JobFailure& failure) {
    return failure.what();
  }
  return "(no failure)";
}

std::string FailureOf(const std::string& content) {
  return FailureText([&] { ReadPoints(content); });
}

struct ReadCase {
  const char* what;
  std::string content;
  Points points;
};

// Files of the window's format and the points they hold.
const std::vector<ReadCase>& LayoutCases() {
  static const std::vector<ReadCase> cases = {
      {"header only", "X30,Y30\r\n", {}},
      {"header without line end", "X30,Y30", {}},
      {"one point per line",
       "X,Y\r\n500000,4400000\r\n-3.5,40.5\r\n",
       {{500000, 4400000}, {-3.5, 40.5}}},
      {"a point on the header line is skipped", "500000,4400000\r\n1,2\r\n", {{1, 2}}},
      {"one number per line throughout", "h\r\n1\r\n2\r\n3\r\n4\r\n", {{1, 2}, {3, 4}}},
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
  return cases;
}

TEST(ReadPointTable, LayoutsThatReadAsPoints) {
  for (const ReadCase& c : LayoutCases())
    EXPECT_EQ(ReadPoints(c.content), c.points) << c.what;
}

// The sentences of a refused line: what it holds, its likely cause, and
// what to do in the window.
constexpr char kOtherColumn[] =
    " Parece que el fichero tiene otra columna (un número de punto, una altura o un "
    "código).";
constexpr char kTextColumn[] =
    " Parece que el fichero tiene una columna de texto (el nombre o el código del "
    "punto).";
constexpr char kWindowRemedy[] =
    " Quite las columnas de más y deje en cada línea los dos números del punto, "
    "separados por una coma y con el punto decimal (o convierta el fichero con "
    "norvex-cli --columnas).";

// Files that fail, and the failure each is read with.
const std::vector<std::pair<std::string, std::string>>& FailureCases() {
  const std::string line2 = "Línea 2 del fichero de entrada: ";
  static const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "El fichero de entrada está vacío: in.txt"},
      {"h\r\n1,2,3\r\n",
       line2 + "«1,2,3» tiene 3 números, y cada línea ha de tener los dos de un punto." +
           kOtherColumn + kWindowRemedy},
      {"h\r\n1,2,3,4\r\n",
       line2 +
           "«1,2,3,4» tiene 4 números, y cada línea ha de tener los dos de un punto." +
           kOtherColumn + kWindowRemedy},
      {"h\r\n1,2\r\n\r\n3\r\n",
       "Línea 4 del fichero de entrada: «3» tiene un solo número, y las líneas "
       "anteriores "
       "tienen los dos de un punto." +
           std::string(kWindowRemedy)},
      {"h\r\n1\r\n2\r\n3,4\r\n",
       "Línea 4 del fichero de entrada: «3,4» tiene dos números, y las líneas anteriores "
       "tienen uno cada una." +
           std::string(kWindowRemedy)},
      {"h\r\n1\r\n2\r\n3\r\n",
       "El fichero de entrada termina a mitad de un punto (línea 4): falta la segunda "
       "coordenada"},
      {"h\r\n1,2\r\nabc,4\r\n", "Línea 3 del fichero de entrada: «abc» no es un número." +
                                    std::string(kTextColumn) + kWindowRemedy},
      {"h\r\n1,,2\r\n", line2 +
                            "hay un campo vacío (dos separadores seguidos, o uno al "
                            "principio o al final de "
                            "la línea)." +
                            kWindowRemedy},
      {"h\r\n1,2,\r\n", line2 +
                            "hay un campo vacío (dos separadores seguidos, o uno al "
                            "principio o al final de "
                            "la línea)." +
                            kWindowRemedy},
      {"h\r\n1e400,1\r\n", line2 + "«1e400» no es un número."},
      {"h\r\n+-1,2\r\n", line2 + "«+-1» no es un número."},
      {"h\r\n\"1\",2\r\n",
       line2 +
           "«\"1\"» no es un número. Parece que los campos van entre comillas, como los "
           "escribe una hoja de cálculo." +
           kWindowRemedy},
      {"h\r\n1;2\r\n",
       line2 +
           "«1;2» no es un número. Parece una hoja de cálculo en español: columnas "
           "separadas por «;» y coma decimal." +
           kWindowRemedy},
      {"h\r\n440418,619 4474475,804\r\n",
       line2 +
           "«440418,619 4474475,804» tiene 4 números, y cada línea ha de tener los dos "
           "de "
           "un punto. Parece que los números llevan la coma decimal." +
           kWindowRemedy},
      {"h\r\n440,418.619,4,474,475.804\r\n",
       line2 +
           "«440,418.619,4,474,475.804» tiene 5 números, y cada línea ha de tener los "
           "dos "
           "de un punto. Parece que los números llevan separador de miles, que NORVEX no "
           "admite. Guarde el fichero sin separador de miles."},
      {"h\r\n440.418,619;4.474.475,804\r\n",
       line2 +
           "«619;4.474.475» no es un número. Parece una hoja de cálculo en español: "
           "columnas "
           "separadas por «;» y coma decimal." +
           kWindowRemedy},
      {"h\r\n1," + std::string(100, 'x') + "\r\n", line2 + "«" + std::string(40, 'x') +
                                                       "…» no es un número." +
                                                       kTextColumn + kWindowRemedy},
      {"\xFF\xFEh\0\r\0\n\0",
       "El fichero de entrada in.txt está en UTF-16 (el «Unicode» "
       "del Bloc de notas), que NORVEX no lee: guárdelo como UTF-8."},
      {std::string("h\r\n1\0,\0002\0\r\n", 12),
       "El fichero de entrada in.txt tiene bytes nulos en la línea 2: parece UTF-16 (el "
       "«Unicode» del Bloc de notas) o un fichero que no es de texto; guárdelo como "
       "texto "
       "UTF-8."},
  };
  return cases;
}

// Nothing is ever paired across a line that holds more than one point, or
// less: each such line is refused with what it holds and its likely cause.
TEST(ReadPointTable, FailuresNameTheFileOrTheLine) {
  for (const auto& [content, message] : FailureCases())
    EXPECT_EQ(FailureOf(content), message) << content;
}

// What starts the text of a refused field: its line, and the field as shown.
std::string NotANumberAt(long line, const std::string& shown) {
  return "Línea " + std::to_string(line) + " del fichero de entrada: «" + shown +
         "» no es un número.";
}

std::string PointsFile(int count) {
  std::string content = "X29,Y29\r\n";
  for (int i = 0; i < count; ++i) content += std::to_string(400000 + i) + ",4400000\r\n";
  return content;
}

TEST(ReadPointTable, HoldsTenThousandPointsAndNoMore) {
  std::istringstream full(PointsFile(kMaxPoints));
  const auto table = ReadPointTable(full, "in.txt");
  ASSERT_EQ(table.rows.size(), static_cast<std::size_t>(kMaxPoints));
  EXPECT_EQ(table.rows.back().first, 400000 + kMaxPoints - 1);
  EXPECT_EQ(table.rows.back().line, kMaxPoints + 1);

  const std::string too_many = testing::expected::kTooManyPoints;
  EXPECT_EQ(FailureOf(PointsFile(kMaxPoints + 1)), too_many);
  // The 10,001st point is refused before it is read.
  EXPECT_EQ(FailureOf(PointsFile(kMaxPoints) + "abc,1\r\n"), too_many);
}

// Lines up to 64 KiB are read; a longer one fails at once, naming its line,
// whatever the line ends, and with it any file without line ends.
TEST(ReadPointTable, LinesHaveABound) {
  const std::string longest(kMaxLineBytes, 'h');
  const std::string too_long(kMaxLineBytes + 1, 'h');
  const std::string padded_point = "1," + std::string(kMaxLineBytes - 3, ' ') + "2";
  const auto too_long_at = [](int line) {
    return "El fichero de entrada no se puede leer: la línea " + std::to_string(line) +
           " es demasiado larga (más de 65536 bytes)";
  };
  const std::pair<std::string, std::string> cases[] = {
      {longest + "\r\n1,2\r\n", "(no failure)"},
      {"h\r\n" + padded_point + "\r\n", "(no failure)"},
      {too_long + "\r\n1,2\r\n", too_long_at(1)},
      {too_long, too_long_at(1)},
      {std::string(1 << 20, '\0'), too_long_at(1)},
      {"h\r\n1,2\r\n" + padded_point + " \r\n", too_long_at(3)},
      {"h\r1,2\r" + too_long + "\r", too_long_at(3)},
      {"h\n\n" + too_long + "\n", too_long_at(3)},
  };
  for (const auto& [content, message] : cases) {
    EXPECT_EQ(FailureOf(content), message) << content.substr(0, 20);
  }
}

// Every line end counts once, wherever it falls in the reader's buffer.
TEST(ReadPointTable, LineEndsCountOnce) {
  const std::pair<std::string, long> cases[] = {
      {"h\r\n\r\nx", 3},
      {"h\r\r\nx", 3},
      {"h\n\rx", 3},
      {"h\r\rx", 3},
      {"h\n\r\nx", 3},
      // A CR LF split between two reads of 16384 bytes.
      {std::string(16383, 'h') + "\r\nx", 2},
      {std::string(16382, 'h') + "\r\n\r\nx", 3},
      {"h\r\n" + std::string(16381, ' ') + "\r\nx", 3},
  };
  for (const auto& [content, line] : cases) {
    EXPECT_TRUE(FailureOf(content).starts_with(NotANumberAt(line, "x")))
        << content.size();
  }
  // Many lone CR line ends read as fast as any other, and all count.
  std::string lone_cr = "h\r";
  for (int i = 0; i < 9999; ++i) lone_cr += "1,2\r";
  EXPECT_EQ(ReadPoints(lone_cr).size(), 9999u);
  EXPECT_TRUE(FailureOf(lone_cr + "x").starts_with(NotANumberAt(10001, "x")));
}

// The input as the job reads it: in pieces of `size` bytes of whole lines,
// all parsed before any is numbered, the last first (as the job's workers
// may parse them), then numbered in file order.
struct PieceReading {
  std::vector<InputRecord> records;
  std::vector<std::string> texts;  // each record's line, as its block holds it
  std::string failure = "(no failure)";

  Points points() const {
    Points points;
    for (const InputRecord& r : records)
      if (r.point != 0) points.emplace_back(r.first, r.second);
    return points;
  }
};

PieceReading ReadInPieces(const std::string& content, std::size_t size,
                          const InputLayout& layout = {}) {
  PieceReading reading;
  std::istringstream in(content);
  try {
    PointReader reader(
        [&in](char* data, std::size_t room) {
          in.read(data, static_cast<std::streamsize>(room));
          return static_cast<std::size_t>(in.gcount());
        },
        "in.txt", layout, kMaxPoints);
    std::vector<InputPiece> pieces;
    InputPiece piece;
    while (reader.NextPiece(piece, size)) {
      pieces.push_back(piece);
      if (piece.last) break;
    }
    std::vector<ParsedPiece> parsed(pieces.size());
    for (std::size_t i = pieces.size(); i-- > 0;) reader.Parse(pieces[i], parsed[i]);
    for (ParsedPiece& p : parsed) {
      reader.Number(p);
      for (const InputRecord& r : p.block.records) {
        reading.records.push_back(r);
        reading.texts.emplace_back(p.block.LineOf(r));
      }
      if (p.fault) std::rethrow_exception(p.fault);
    }
  } catch (const JobFailure& failure) {
    reading.failure = failure.what();
  }
  return reading;
}

// Pieces of any size, parsed in any order and numbered in file order, read
// as the whole file does: the same points on the same lines with the same
// numbers, a point's two lines in two pieces paired, the same limit, and
// the same first failure.
TEST(PointReader, PiecesOfAnySizeReadAsTheWholeFile) {
  using Lines = std::vector<long>;
  const auto lines_of = [](const PieceReading& reading) {
    Lines lines;
    for (const InputRecord& r : reading.records) lines.push_back(r.line);
    return lines;
  };
  const auto numbers_of = [](const PieceReading& reading) {
    Lines numbers;
    for (const InputRecord& r : reading.records) numbers.push_back(r.point);
    return numbers;
  };
  const std::string many = PointsFile(kMaxPoints);
  for (const std::size_t size : {1, 2, 3, 7, 64, 4096}) {
    SCOPED_TRACE(size);
    for (const ReadCase& c : LayoutCases())
      EXPECT_EQ(ReadInPieces(c.content, size).points(), c.points) << c.what;
    for (const auto& [content, message] : FailureCases())
      EXPECT_EQ(ReadInPieces(content, size).failure, message) << content;

    const PieceReading singles =
        ReadInPieces("h\r\n\r\n1\r\n2\r\n \r\n3\n\n4\r5\r\n6", size);
    EXPECT_EQ(singles.points(), (Points{{1, 2}, {3, 4}, {5, 6}}));
    EXPECT_EQ(lines_of(singles), (Lines{3, 6, 9}));
    EXPECT_EQ(numbers_of(singles), (Lines{1, 2, 3}));
    EXPECT_EQ(ReadInPieces("h\r\n1\r\n2\r\n\r\n3\r\n\r\n", size).failure,
              "El fichero de entrada termina a mitad de un punto (línea 5): falta la "
              "segunda coordenada");
    const PieceReading pairs = ReadInPieces("h\n\n1,2\n3 4\n\n\n5,6", size);
    EXPECT_EQ(lines_of(pairs), (Lines{3, 4, 7}));
    EXPECT_EQ(numbers_of(pairs), (Lines{1, 2, 3}));

    EXPECT_EQ(ReadInPieces(many, size).records.size(), std::size_t{kMaxPoints});
    EXPECT_EQ(ReadInPieces(many + "\r\n\r\n1,2\r\n", size).failure,
              testing::expected::kTooManyPoints);
    EXPECT_EQ(ReadInPieces(many + "abc,1\r\n", size).failure,
              testing::expected::kTooManyPoints);
    // The limit counts points, not lines: one number a line holds twice
    // the lines.
    std::string singles_many = "h\r\n";
    for (int i = 0; i < kMaxPoints; ++i) singles_many += "1\r\n2\r\n";
    EXPECT_EQ(ReadInPieces(singles_many, size).records.size(), std::size_t{kMaxPoints});
    EXPECT_EQ(ReadInPieces(singles_many + "3\r\n", size).failure,
              testing::expected::kTooManyPoints);

    // A column file: every line's bytes, blank ones included, as they came.
    const InputLayout columns{.columns =
                                  ColumnLayout{.roles = {ColumnRole::X, ColumnRole::Y},
                                               .separator = std::nullopt}};
    const PieceReading survey =
        ReadInPieces("X;Y\r\n1,5;2\r\n\r\n3;4,25\n", size, columns);
    EXPECT_EQ(survey.points(), (Points{{1.5, 2}, {3, 4.25}}));
    EXPECT_EQ(lines_of(survey), (Lines{2, 3, 4}));
    EXPECT_EQ(numbers_of(survey), (Lines{1, 0, 2}));
    EXPECT_EQ(survey.texts, (std::vector<std::string>{"1,5;2\r\n", "\r\n", "3;4,25\n"}));
    // Without a header, a byte-order mark before line 1, the separator named
    // or found from that line.
    for (const std::optional<FieldSeparator> separator :
         {std::optional(FieldSeparator::Blanks), std::optional<FieldSeparator>()}) {
      const InputLayout no_header{
          .columns = ColumnLayout{.roles = {ColumnRole::X, ColumnRole::Y},
                                  .separator = separator,
                                  .header = false}};
      const PieceReading marked = ReadInPieces(
          "\xEF\xBB\xBF"
          "1 2\r3 4",
          size, no_header);
      EXPECT_EQ(marked.failure, "(no failure)");
      EXPECT_EQ(marked.points(), (Points{{1, 2}, {3, 4}}));
      EXPECT_EQ(lines_of(marked), (Lines{1, 2}));
      EXPECT_EQ(marked.texts, (std::vector<std::string>{"\xEF\xBB\xBF"
                                                        "1 2\r",
                                                        "3 4"}));
    }
    EXPECT_EQ(
        ReadInPieces("X;Y\r\n1;2\r\n3;4;5\r\n", size, columns).failure,
        "Línea 3 del fichero de entrada: «3;4;5» tiene 3 campos, y --columnas nombra "
        "2. Compruebe que --columnas nombra bien las columnas del fichero.");
  }
}

// What a message shows of a field is readable text: control characters and
// bytes that are not UTF-8 become U+FFFD, one for each bad sequence, and the
// cut stays at 40 characters.
TEST(ReadPointTable, FieldsInMessagesAreSafeText) {
  const std::string R = "\xEF\xBF\xBD";
  std::string enes;
  for (int i = 0; i < 50; ++i) enes += "\xC3\xB1";
  std::string forty_enes;
  for (int i = 0; i < 40; ++i) forty_enes += "\xC3\xB1";
  const std::pair<std::string, std::string> cases[] = {
      {"\x1B[2J\x1B]0;x\x07", R + "[2J" + R + "]0;x" + R},
      {"a\x7F"
       "b",
       "a" + R + "b"},
      {"\xC2\x9B"
       "31m",
       R + "31m"},  // the 8-bit CSI
      {"\xC2\xA0\xC3\xB1\xE2\x82\xAC\xF0\x9F\x98\x80",
       "\xC2\xA0\xC3\xB1\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"\xFF"
       "a",
       R + "a"},
      {"\xE2\x82"
       "a",
       R + "a"},                            // a sequence cut short: one
      {"\xC0\xAF", R + R},                  // an overlong form
      {"\xED\xA0\x80", R + R + R},          // a surrogate
      {"\xF4\x90\x80\x80", R + R + R + R},  // past U+10FFFF
      {"\xF0\x9F\x98", R},
      {enes, forty_enes + "…"},
      {std::string(45, '\x01'),
       [&] {
         std::string s;
         for (int i = 0; i < 40; ++i) s += R;
         return s + "…";
       }()},
  };
  for (const auto& [field, shown] : cases) {
    EXPECT_TRUE(FailureOf("h\r\n" + field + ",1\r\n").starts_with(NotANumberAt(2, shown)))
        << field;
  }
}

std::string FailureOfFile(const std::string& name) {
  return FailureText([&] { ReadPointTable(name); });
}

// Only a regular file is read; anything else is refused at once with its
// cause (a FIFO without a writer would otherwise wait for ever).
TEST(ReadPointTable, FileThatCannotBeOpened) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  WriteFile(dir / "secret.txt", "X,Y\r\n1,2\r\n");
  ASSERT_EQ(::chmod((dir / "secret.txt").c_str(), 0), 0);
  WriteFile(dir / "file.txt", "X,Y\r\n");
  std::filesystem::create_symlink(dir / "loop", dir / "loop");
  const std::string not_regular =
      "no es un fichero normal (es un dispositivo, una tubería o un socket)";
  const std::pair<std::string, std::string> cases[] = {
      {dir / "missing.txt", "el fichero no existe"},
      {dir.path().string(), "es una carpeta"},
      {dir / "fifo", not_regular},
      {"/dev/null", not_regular},
      {"/dev/zero", not_regular},
      {dir / "file.txt/in.txt", "una parte de la ruta no es una carpeta"},
      {dir / "loop", "hay un bucle de enlaces simbólicos"},
      {dir / std::string(300, 'n'), "el nombre es demasiado largo"},
  };
  for (const auto& [name, cause] : cases) {
    EXPECT_EQ(FailureOfFile(name),
              "No se puede abrir el fichero de entrada: " + name + ": " + cause);
  }
  // A file its reader may not read.  Root reads every file, whatever its
  // permissions: run as root, the test reads it as a user without
  // privileges, in a child.
  const std::string no_permission =
      "No se puede abrir el fichero de entrada: " + (dir / "secret.txt") +
      ": no tiene permiso para leerlo";
  if (::geteuid() == 0) {
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const testing::ProgramResult nobody =
        testing::RunInChild({.uid = 65534, .gid = 65534}, [&] {
          std::fputs(FailureOfFile(dir / "secret.txt").c_str(), stdout);
          return 0;
        });
    EXPECT_EQ(nobody.status, 0) << nobody.err;
    EXPECT_EQ(nobody.out, no_permission);
  } else {
    EXPECT_EQ(FailureOfFile(dir / "secret.txt"), no_permission);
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

// The number text is to_chars's, to the byte, also where it is written
// without it: grid values cut to 0.1 mm and degrees cut to 8 decimals, as
// the job cuts them, and their neighbours, over every size the domain
// allows and past it; and a field reads back as from_chars reads it,
// also where it is read without it.
TEST(NumberText, ReadAndWrittenAsFromCharsAndToCharsWould) {
  testing::RandomBits random(2026);
  const auto reference_text = [](double v) {
    char text[kNumberRoom];
    if (v == 0) return std::string("0");
    return std::string(
        text, std::to_chars(text, text + sizeof text, v, std::chars_format::fixed).ptr);
  };
  const auto reference_value = [](const std::string& t) {
    double v = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    return ec == std::errc() && end == t.data() + t.size() ? std::optional<double>(v)
                                                           : std::nullopt;
  };
  for (int i = 0; i < 2000000; ++i) {
    const double magnitude = std::ldexp(1.0, random.Below(100) - 40);
    double v = random.Between(-magnitude, magnitude);
    switch (random.Below(4)) {
      case 0:
        v = std::floor(v * 10000.0) / 10000.0;  // a grid value, as cut
        break;
      case 1:
        v = (v < 0 ? std::trunc(v * 1e8) : std::floor(v * 1e8)) / 1e8;  // degrees, as cut
        break;
      case 2:
        v = std::nextafter(std::floor(v * 10000.0) / 10000.0, v > 0 ? 1e300 : -1e300);
        break;
      default:
        break;  // any double
    }
    const std::string text = NumberText(v);
    ASSERT_EQ(text, reference_text(v)) << std::hexfloat << v;
    ASSERT_EQ(ParseField(text), reference_value(text)) << text;
  }
  // Fields as people write them: leading zeros, a bare point, long
  // fractions, many digits, signs.
  for (const char* field :
       {"007.50", "1.", ".5", "-0", "-0.0", "0.000000000000000000001", "123456789012345",
        "1234567890123456", "4207327.00620000000000000000", "99999999999999999999",
        "-.0001", "1.0000000000000000000000", "0.1234567890123456789"}) {
    EXPECT_EQ(ParseField(field), reference_value(field)) << field;
    if (const std::optional<double> v = ParseField(field)) {
      EXPECT_EQ(std::signbit(*v), std::signbit(*reference_value(field))) << field;
    }
  }
}

// What a field reads as: from_chars's value of the whole field, after the
// sign rules of a coordinate file (a "+" before anything but a "-" taken
// off, digits or a point after the sign); none when from_chars stops short,
// fails or gives no finite value.
std::optional<double> FromCharsField(std::string_view field) {
  if (field.size() > 1 && field[0] == '+' && field[1] != '-') field.remove_prefix(1);
  const std::string_view body = field.substr(!field.empty() && field[0] == '-' ? 1 : 0);
  if (body.empty() || !(body[0] == '.' || (body[0] >= '0' && body[0] <= '9')))
    return std::nullopt;
  double v = 0;
  const char* last = field.data() + field.size();
  const auto [end, ec] =
      std::from_chars(field.data(), last, v, std::chars_format::general);
  if (ec != std::errc() || end != last || !std::isfinite(v)) return std::nullopt;
  return v;
}

// Fields of every shape a file may hold, seeded: signs right and wrong,
// leading zeros, no whole part or no fraction, up to 25 digits on each side
// of the point, exponents, a stray character; each reads as from_chars
// reads it, to the bit and the sign of a zero, whether or not it is read
// without it.
TEST(NumberText, FieldsReadAsFromCharsReadsThem) {
  testing::RandomBits random(29);
  const char* const signs[] = {"", "", "", "", "-", "-", "+", "+-", "-+", "--"};
  const char stray[] = " ,xe.+-E\t0";
  long plain = 0;
  for (int i = 0; i < 3000000; ++i) {
    std::string field = signs[random.Below(10)];
    if (random.Below(4) == 0)
      field.append(static_cast<std::size_t>(random.Below(4)), '0');
    const int whole = random.Below(3) == 0 ? random.Below(26) : random.Below(9);
    for (int d = 0; d < whole; ++d) field += static_cast<char>('0' + random.Below(10));
    if (random.Below(5) != 0) {
      field += '.';
      const int fraction = random.Below(3) == 0 ? random.Below(26) : random.Below(9);
      for (int d = 0; d < fraction; ++d)
        field += static_cast<char>('0' + random.Below(10));
    }
    if (random.Below(12) == 0) {
      field += random.Below(2) == 0 ? 'e' : 'E';
      if (random.Below(2) == 0) field += random.Below(2) == 0 ? '-' : '+';
      const int exponent = random.Below(4);
      for (int d = 0; d < exponent; ++d)
        field += static_cast<char>('0' + random.Below(10));
    }
    if (random.Below(25) == 0) {
      field.insert(
          static_cast<std::size_t>(random.Below(static_cast<int>(field.size()) + 1)), 1,
          stray[random.Below(sizeof stray - 1)]);
    }
    const std::optional<double> read = ParseField(field);
    const std::optional<double> expected = FromCharsField(field);
    ASSERT_EQ(read.has_value(), expected.has_value()) << field;
    if (!read) continue;
    ASSERT_EQ(std::bit_cast<std::uint64_t>(*read),
              std::bit_cast<std::uint64_t>(*expected))
        << field;
    plain += field.find_first_of("eE") == std::string::npos ? 1 : 0;
  }
  EXPECT_GT(plain, 1000000);  // the fields read without from_chars were many
}

// A value cut to its decimals is written from the whole number it was cut
// to, two digits at a time: the very text to_chars writes for the value,
// with the mark asked for, over every magnitude the domain allows and past
// it, where to_chars writes it.
TEST(NumberText, CutValuesAreWrittenAsToCharsWritesThem) {
  testing::RandomBits random(2029);
  const auto reference = [](double v, char mark) {
    if (v == 0) return std::string("0");
    char text[kNumberRoom];
    std::string s(
        text, std::to_chars(text, text + sizeof text, v, std::chars_format::fixed).ptr);
    std::replace(s.begin(), s.end(), '.', mark);
    return s;
  };
  const auto written = [](const OutputNumber& n, char mark) {
    char text[kNumberRoom];
    return std::string(text, PutNumber(text, n, mark));
  };
  const double scales[] = {1e3, 1e4, 1e8, 1e10};
  const int decimals[] = {3, 4, 8, 10};
  for (int i = 0; i < 2000000; ++i) {
    const int which = random.Below(4);
    double units = std::floor(std::ldexp(random.Unit(), random.Below(56)));
    if (random.Below(8) == 0) units = std::floor(units / 1e6) * 1e6;  // trailing zeros
    if (random.Below(2) == 0) units = -units;
    const double value = units / scales[which];
    const char mark = random.Below(4) == 0 ? ',' : '.';
    ASSERT_EQ(written({value, units, decimals[which]}, mark), reference(value, mark))
        << units << " / 10^" << decimals[which];
  }
  for (const double units : {0.0, -0.0, 1.0, -1.0, 0x1p51 - 1, 0x1p51, -0x1p51, 0x1p53}) {
    for (int which = 0; which < 4; ++which) {
      const double value = units / scales[which];
      EXPECT_EQ(written({value, units, decimals[which]}, '.'), reference(value, '.'))
          << units << " / 10^" << decimals[which];
    }
  }
}

class OutputFileTest : public ::testing::Test {
 protected:
  TempDir dir;
  const std::string name = dir / "out.txt";

  void WriteJob(const std::string& target) {
    OutputFile out;
    OpenOutputFile(out, target, "X30,Y30", std::nullopt);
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
    OpenOutputFile(out, name, "LONGITUD,LATITUD", std::nullopt);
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
  WriteFile(dir / "file.txt", "");
  std::filesystem::create_symlink(dir / "loop", dir / "loop");
  std::filesystem::create_symlink("b", dir / "a");
  std::filesystem::create_symlink("a", dir / "b");
  const std::pair<std::string, std::string> cases[] = {
      {dir / "no-such-folder/out.txt", "la carpeta no existe"},
      {dir / "folder", "es una carpeta"},
      {"/dev/null",
       "no es un fichero normal (es un dispositivo, una tubería o un socket)"},
      {dir / "file.txt/out.txt", "una parte de la ruta no es una carpeta"},
      {dir / "loop", "hay un bucle de enlaces simbólicos"},
      {dir / "a", "hay un bucle de enlaces simbólicos"},
      {dir / "loop/out.txt", "hay un bucle de enlaces simbólicos"},
      {dir / std::string(256, 'n'), "el nombre es demasiado largo"},
  };
  for (const auto& [target, cause] : cases) {
    EXPECT_EQ(FailureText([&] { WriteJob(target); }),
              "No se puede crear el fichero de salida: " + target + ": " + cause);
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir / "folder"));
  EXPECT_EQ(dir.EntryCount(), 5);
}

// A file without any write bit is refused, by root too, who could write it.
TEST_F(OutputFileTest, ReadOnlyFileIsNotReplaced) {
  WriteFile(name, "old");
  ASSERT_EQ(::chmod(name.c_str(), 0444), 0);
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  EXPECT_EQ(FailureText([&] { WriteJob(name); }),
            "No se puede crear el fichero de salida: " + name +
                ": el fichero es de solo lectura");
  EXPECT_EQ(ReadFile(name), "old");
  EXPECT_EQ(dir.EntryCount(), 1);
}

// Without privileges (in a child that has given them up) a read-only file
// is refused as such, and a file of someone else's for want of permission.
TEST_F(OutputFileTest, AnotherUsersFileIsNotReplacedWithoutPermission) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "needs root: runs as another user (numeric ids in a child)";
  WriteFile(name, "old");
  ASSERT_EQ(::chmod(name.c_str(), 0444), 0);
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  const std::string others = dir / "others.txt";
  WriteFile(others, "old");
  ASSERT_EQ(::chmod(others.c_str(), 0644), 0);
  const auto attempt = [&](const std::string& target) {
    return FailureText([&] { WriteJob(target); });
  };
  const testing::ProgramResult nobody =
      testing::RunInChild({.uid = 65534, .gid = 65534}, [&] {
        std::printf("%s\n%s\n", attempt(name).c_str(), attempt(others).c_str());
        return 0;
      });
  EXPECT_EQ(nobody.status, 0) << nobody.err;
  EXPECT_EQ(nobody.out,
            "No se puede crear el fichero de salida: " + name +
                ": el fichero es de solo lectura\nNo se puede crear el fichero "
                "de salida: " +
                others + ": no tiene permiso de escritura\n");
  EXPECT_EQ(ReadFile(name), "old");
  EXPECT_EQ(ReadFile(others), "old");
  EXPECT_EQ(dir.EntryCount(), 2);
}

// The names in `dir` other than `keep`.
std::vector<std::string> OtherNames(const TempDir& dir, const std::string& keep) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    const std::string n = entry.path().filename().string();
    if (n != keep) names.push_back(n);
  }
  return names;
}

bool IsUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    const std::size_t n = b < 0x80 ? 1 : b < 0xC2 ? 0 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    if (n == 0 || i + n > s.size()) return false;
    for (std::size_t j = 1; j < n; ++j)
      if ((static_cast<unsigned char>(s[i + j]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

// Names up to the longest a folder takes work, over an existing file and
// new; the temporary beside them is shortened to fit, keeps the start of the
// name (whole characters) and its recognisable ending.
TEST_F(OutputFileTest, LongestNamesWork) {
  const std::string names[] = {std::string(240, 'a'), std::string(241, 'b'),
                               std::string(255, 'c'), std::string(253, 'd') + "\xC3\xB1",
                               "x" + [] {
                                 std::string s;
                                 for (int i = 0; i < 127; ++i) s += "\xC3\xB1";
                                 return s;
                               }()};
  for (const std::string& base : names) {
    SCOPED_TRACE(base.size());
    const std::string target = dir / base;
    for (const bool existing : {false, true}) {
      if (existing) WriteFile(target, "old");
      OutputFile out;
      OpenOutputFile(out, target, "X30,Y30", std::nullopt);
      const std::vector<std::string> temporaries = OtherNames(dir, base);
      ASSERT_EQ(temporaries.size(), 1u);
      const std::string& temp = temporaries[0];
      EXPECT_LE(temp.size(), 255u);
      EXPECT_EQ(temp[0], '.');
      EXPECT_EQ(temp.substr(temp.size() - 14, 8), ".norvex-");
      const std::string kept = temp.substr(1, temp.size() - 15);
      EXPECT_EQ(base.rfind(kept, 0), 0u) << kept;
      EXPECT_TRUE(IsUtf8(kept));
      WriteOutputRecord(out, 1, 2);
      out.Commit();
      EXPECT_EQ(ReadFile(target), "X30,Y30\r\n1,2\r\n");
      EXPECT_EQ(dir.EntryCount(), 1);
    }
    std::filesystem::remove(target);
  }
}

// A signal the program ignores is ignored again once the job is over: the
// cleanup takes only the signals left at their default action, and gives
// each back as it found it.  (The signals sent to norvex-cli during a job
// are output_trust_test's.)
TEST_F(OutputFileTest, AnIgnoredSignalIsIgnoredAgainAfterTheJob) {
  WriteFile(name, "old");
  const testing::ProgramResult child = testing::RunInChild({}, [&] {
    std::signal(SIGHUP, SIG_IGN);
    OutputFile out;
    OpenOutputFile(out, name, "X30,Y30", std::nullopt);
    ::raise(SIGHUP);
    out.Commit();
    ::raise(SIGHUP);  // still ignored once the job is over
    return 0;
  });
  EXPECT_EQ(child.status, 0) << child.err;
  EXPECT_EQ(ReadFile(name), "X30,Y30\r\n");
  EXPECT_EQ(dir.EntryCount(), 1);
}

// A fault of the program itself, SIGSEGV raised by an instruction rather
// than sent, removes the temporary too, and the program ends by it (no
// fault can be made to happen in norvex-cli from outside).
TEST_F(OutputFileTest, FaultRemovesTheTemporary) {
  WriteFile(name, "old");
  // The fault leaves no core file behind.
  const testing::ProgramResult child =
      testing::RunInChild({.limits = {{RLIMIT_CORE, 0}}}, [&] {
        // A sanitizer's handler would report the fault instead.
        std::signal(SIGSEGV, SIG_DFL);
        OutputFile out;
        OpenOutputFile(out, name, "X30,Y30", std::nullopt);
        void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        *static_cast<volatile char*>(page) = 1;
        return 100;  // not reached
      });
  EXPECT_EQ(child.signal, SIGSEGV) << child.status << child.err;
  EXPECT_EQ(ReadFile(name), "old");
  EXPECT_EQ(dir.EntryCount(), 1);
}

// What protects a replaced file is on the temporary before its first byte
// (owner, group, mode, ACL), in a folder whose default ACL would give more
// too: no result is ever readable more widely than the file it replaces.
TEST_F(OutputFileTest, TemporaryIsNeverMoreOpenThanTheFileItReplaces) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: gives the file to other users";
  ASSERT_TRUE(testing::SetAcl(dir.path(), "u::rwx,u:5555:rwx,g::rwx,m::rwx,o::rwx",
                              ACL_TYPE_DEFAULT));
  const std::pair<mode_t, const char*> cases[] = {
      {0640, nullptr},
      {0600, "u::rw-,u:5555:r--,g::---,m::r--,o::---"},
  };
  for (const auto& [mode, acl] : cases) {
    SCOPED_TRACE(mode);
    WriteFile(name, "old");
    ASSERT_EQ(::removexattr(name.c_str(), "system.posix_acl_access"), 0);
    ASSERT_EQ(::chmod(name.c_str(), mode), 0);
    if (acl != nullptr) {
      ASSERT_TRUE(testing::SetAcl(name, acl));
    }
    ASSERT_EQ(::chown(name.c_str(), 1234, 4321), 0);

    OutputFile out;
    OpenOutputFile(out, name, "X30,Y30", std::nullopt);
    const std::vector<std::string> temporaries = OtherNames(dir, "out.txt");
    ASSERT_EQ(temporaries.size(), 1u);
    const std::string temp = dir / temporaries[0];
    struct stat file {};
    struct stat made {};
    ASSERT_EQ(::stat(name.c_str(), &file), 0);
    ASSERT_EQ(::stat(temp.c_str(), &made), 0);
    EXPECT_EQ(made.st_size, 0);
    EXPECT_EQ(made.st_mode, file.st_mode);
    EXPECT_EQ(made.st_uid, file.st_uid);
    EXPECT_EQ(made.st_gid, file.st_gid);
    EXPECT_EQ(testing::AclText(temp), testing::AclText(name));
    EXPECT_EQ(testing::AclText(temp), acl != nullptr ? acl : "");
  }
}

// A file-size limit makes a write fail like a full disk: the job says so
// and leaves nothing behind, instead of being killed by SIGXFSZ.
TEST_F(OutputFileTest, FileSizeLimitIsAWriteFailure) {
  WriteFile(name, "old");
  const testing::ProgramResult child =
      testing::RunInChild({.limits = {{RLIMIT_FSIZE, 100000}}}, [&] {
        std::fputs(FailureText([&] {
                     OutputFile out;
                     OpenOutputFile(out, name, "X30,Y30", std::nullopt);
                     for (int i = 0; i < 20000; ++i)
                       WriteOutputRecord(out, 500000 + i, 4400000);
                     out.Commit();
                   }).c_str(),
                   stdout);
        return 0;
      });
  EXPECT_EQ(child.status, 0) << child.err;
  EXPECT_EQ(child.out, "No se puede crear el fichero de salida: " + name +
                           ": el fichero supera el tamaño máximo permitido");
  EXPECT_EQ(ReadFile(name), "old");
  EXPECT_EQ(dir.EntryCount(), 1);
}

}  // namespace
}  // namespace norvex
