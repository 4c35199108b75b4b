// The files a surveyor holds, as real tools export them, through the real
// norvex-cli: in the window's format each is converted or refused with its
// cause, never paired across its columns; with --columnas each gives the
// digits of the same points given as bare pairs, and every other byte as it
// came.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "cli_fixture.hpp"
#include "support/run_program.hpp"
#include "support/temp_dir.hpp"

namespace norvex {
namespace {

using Args = std::vector<std::string>;
using testing::ReadFile;
using testing::WriteFile;

// norvex-cli run in a folder of the test's own (cli_fixture.hpp).
class ExportsTest : public cli_testing::CliTest {};

using cli_testing::Join;

// The records of a file in the window's format: each line after the header,
// its two numbers.
std::vector<std::pair<std::string, std::string>> Records(const std::string& file) {
  std::vector<std::pair<std::string, std::string>> records;
  std::size_t at = file.find("\r\n");
  while (at != std::string::npos && at + 2 < file.size()) {
    const std::size_t end = file.find("\r\n", at + 2);
    const std::string line = file.substr(at + 2, end - at - 2);
    const std::size_t comma = line.find(',');
    records.emplace_back(line.substr(0, comma), line.substr(comma + 1));
    at = end;
  }
  return records;
}

// `pattern` with {x1} {y1} {x2} ... standing for the numbers of `records`,
// and {x1,} for the same with a decimal comma.
std::string Expand(std::string pattern,
                   const std::vector<std::pair<std::string, std::string>>& records) {
  const auto replace = [&](const std::string& from, std::string to) {
    for (std::size_t at = pattern.find(from); at != std::string::npos;
         at = pattern.find(from, at + to.size()))
      pattern.replace(at, from.size(), to);
  };
  for (std::size_t i = 0; i < records.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    for (const bool comma : {true, false}) {
      for (const bool first : {true, false}) {
        std::string value = first ? records[i].first : records[i].second;
        if (comma) {
          for (char& ch : value)
            if (ch == '.') ch = ',';
        }
        replace(std::string("{") + (first ? "x" : "y") + n + (comma ? ",}" : "}"), value);
      }
    }
  }
  return pattern;
}

struct ExportCase {
  const char* what;
  std::string input;  // the export, byte for byte
  Args command;       // the conversion, its zones and formats
  // The window's format: the failure's start (its line and what it holds)
  // and its likely cause; both empty when the file converts as it is.
  std::string refused{};
  std::string cause{};
  // --columnas and its options, the same points as bare pairs (with their
  // header), and the output expected, with {x1} ... for the pairs' results.
  Args columns{};
  std::string pairs{};
  std::string output{};
};

TEST_F(ExportsTest, EachExportConvertsOrIsRefusedWithItsCauseNeverMisread) {
  const Args husos = {"husos", "--huso-entrada", "30", "--huso-salida", "31"};
  const Args to_geo = {"utm-geo", "--huso-entrada", "30", "--formato-salida", "GG.GGG"};
  const Args to_packed = {"utm-geo", "--huso-entrada", "30", "--formato-salida",
                          "GGMMSS.S"};
  const Args to_utm = {"geo-utm", "--huso-salida", "30", "--formato-entrada", "GG.GGG"};
  const Args to_etrs89 = {"ed50-etrs89", "--huso-entrada", "30", "--huso-salida", "30"};
  const Args to_ed50 = {"etrs89-ed50", "--formato-entrada", "GG.GGG", "--huso-salida",
                        "30"};
  const std::string other_column =
      "Parece que el fichero tiene otra columna (un número de punto, una altura o un "
      "código).";
  const std::string pairs = "X,Y\r\n440418.619,4474475.804\r\n440500,4474500.1\r\n";
  const ExportCase cases[] = {
      {.what = "Spanish Excel CSV: ; and decimal commas, a quoted code with a ;",
       .input = "Punto;X;Y;Z;Código\r\n1;440418,619;4474475,804;655,3;BASE\r\n"
                "2;440500;4474500,1;650;\"Señal; 2\"\r\n",
       .command = husos,
       .refused = "Línea 2 del fichero de entrada: «1;440418» no es un número.",
       .cause = "Parece una hoja de cálculo en español",
       .columns = {"--columnas", "-,x,y,h,-"},
       .pairs = pairs,
       .output = "Punto;X31;Y31;Z;Código\r\n1;{x1,};{y1,};655,3;BASE\r\n"
                 "2;{x2,};{y2,};650;\"Señal; 2\"\r\n"},
      {.what = "the same to decimal degrees: a result takes its input's decimal mark",
       .input = "Punto;X;Y\r\n1;440418,619;4474475,804\r\n2;440500;4474500.1\r\n",
       .command = to_geo,
       .refused = "Línea 2 del fichero de entrada: «1;440418» no es un número.",
       .cause = "Parece una hoja de cálculo en español",
       .columns = {"--columnas", "-,x,y"},
       .pairs = pairs,
       // Without a mark of its own, a result takes the other coordinate's.
       .output = "Punto;LONGITUD;LATITUD\r\n1;{x1,};{y1,}\r\n2;{x2};{y2}\r\n"},
      {.what = "LibreOffice CSV: every field quoted, decimal commas inside the quotes",
       .input = "\"Punto\",\"X\",\"Y\"\n\"1\",\"440418,619\",\"4474475,804\"\n"
                "\"2\",\"440500\",\"4474500,1\"\n",
       .command = to_packed,
       .refused = "Línea 2 del fichero de entrada: «\"1\"» no es un número.",
       .cause = "Parece que los campos van entre comillas",
       .columns = {"--columnas", "-,x,y"},
       .pairs = pairs,
       .output = "\"Punto\",\"LONGITUD\",\"LATITUD\"\n\"1\",\"{x1,}\",\"{y1,}\"\n"
                 "\"2\",\"{x2,}\",\"{y2,}\"\n"},
      {.what = "a GIS export in UTF-8 with a byte-order mark, names in any script",
       .input = "\xEF\xBB\xBFX,Y,id,nombre\n440418.619,4474475.804,1,Señal Ñ\n"
                "440500,4474500.1,2,\xE6\x9D\xB1\n",
       .command = to_geo,
       .refused = "Línea 2 del fichero de entrada: «Señal» no es un número.",
       .cause = "Parece que el fichero tiene una columna de texto",
       .columns = {"--columnas", "x,y,-,-"},
       .pairs = pairs,
       .output = "\xEF\xBB\xBFLONGITUD,LATITUD,id,nombre\n{x1},{y1},1,Señal Ñ\n"
                 "{x2},{y2},2,\xE6\x9D\xB1\n"},
      {.what = "X,Y,Z,COD with numeric codes: never ten points for five",
       .input = "X,Y,Z,COD\r\n440418.619,4474475.804,655.3,12\r\n"
                "440500,4474500.1,650,7\r\n",
       .command = husos,
       .refused =
           "Línea 2 del fichero de entrada: «440418.619,4474475.804,655.3,12» tiene "
           "4 números, y cada línea ha de tener los dos de un punto.",
       .cause = other_column,
       .columns = {"--columnas", "x,y,h,-"},
       .pairs = pairs,
       .output = "X31,Y31,Z,COD\r\n{x1},{y1},655.3,12\r\n{x2},{y2},650,7\r\n"},
      {.what = "PNEZ without a header: never a first point in Portugal",
       .input = "1,4474475.804,440418.619,655.3\n2,4474500.1,440500,650",
       .command = husos,
       .refused = "Línea 2 del fichero de entrada: «2,4474500.1,440500,650» tiene 4 "
                  "números, y cada línea ha de tener los dos de un punto.",
       .cause = other_column,
       .columns = {"--columnas", "-,y,x,h", "--sin-cabecera"},
       .pairs = pairs,
       .output = "1,{y1},{x1},655.3\n2,{y2},{x2},650"},
      {.what = "a total station's columns aligned with blanks",
       .input = "PT        X             Y            Z\r\n"
                "  1  440418.619  4474475.804  655.300\r\n"
                "  2  440500.000  4474500.100  650.000\r\n",
       .command = to_etrs89,
       .refused =
           "Línea 2 del fichero de entrada: «  1  440418.619  4474475.804  "
           "655.300» tiene 4 números, y cada línea ha de tener los dos de un punto.",
       .cause = other_column,
       .columns = {"--columnas", "-,x,y,h"},
       .pairs = pairs,
       .output = "PT        X30             Y30            Z\r\n"
                 "  1  {x1}  {y1}  655.300\r\n  2  {x2}  {y2}  650.000\r\n"},
      {.what = "tab-separated, decimal commas",
       .input = "X\tY\n440418,619\t4474475,804\n\n440500\t4474500,1\n",
       .command = husos,
       // A tab, a control character, is shown as U+FFFD.
       .refused = "Línea 2 del fichero de entrada: «440418,619\xEF\xBF\xBD"
                  "4474475,804» tiene 4 "
                  "números, y cada línea ha de tener los dos de un punto.",
       .cause = "Parece que los números llevan la coma decimal.",
       .columns = {"--columnas", "x,y"},
       .pairs = pairs,
       .output = "X31\tY31\n{x1,}\t{y1,}\n\n{x2,}\t{y2,}\n"},
      {.what = "a GNSS controller: name, latitude, longitude, height",
       .input = "Nombre,Latitud,Longitud,Altura\r\nP1,40.41376501,-3.70715979,712.4\r\n"
                "P2,40.5,-3.5,650\r\n",
       .command = to_ed50,
       .refused = "Línea 2 del fichero de entrada: «P1» no es un número.",
       .cause = "Parece que el fichero tiene una columna de texto",
       .columns = {"--columnas", "-,y,x,h"},
       .pairs = "LONGITUD,LATITUD\r\n-3.70715979,40.41376501\r\n-3.5,40.5\r\n",
       .output = "Nombre,Y30,X30,Altura\r\nP1,{y1},{x1},712.4\r\nP2,{y2},{x2},650\r\n"},
      {.what = "geographic columns to UTM, longitude and latitude as the file has them",
       .input = "id;lon;lat\n1;-3,70715979;40,41376501\n2;-3,5;40,5\n",
       .command = to_utm,
       .refused = "Línea 2 del fichero de entrada: «1;-3» no es un número.",
       .cause = "Parece una hoja de cálculo en español",
       .columns = {"--columnas", "-,x,y"},
       .pairs = "LONGITUD,LATITUD\r\n-3.70715979,40.41376501\r\n-3.5,40.5\r\n",
       .output = "id;X30;Y30\n1;{x1,};{y1,}\n2;{x2,};{y2,}\n"},
      {.what = "two columns without a header: the first point is said, not lost silently",
       .input = "440418.619,4474475.804\r\n440500,4474500.1\r\n",
       .command = husos,
       .columns = {"--columnas", "x,y", "--sin-cabecera"},
       .pairs = pairs,
       .output = "{x1},{y1}\r\n{x2},{y2}\r\n"},
      {.what =
           "Excel's CSV UTF-8 without a header: a byte-order mark before the first point",
       .input = "\xEF\xBB\xBF"
                "440418.619,4474475.804\r\n440500,4474500.1\r\n",
       .command = husos,
       .columns = {"--columnas", "x,y", "--sin-cabecera"},
       .pairs = pairs,
       .output = "\xEF\xBB\xBF{x1},{y1}\r\n{x2},{y2}\r\n"},
  };
  for (const ExportCase& c : cases) {
    SCOPED_TRACE(c.what);
    Put("export.csv", c.input);
    const testing::ProgramResult window = Cli(Join(c.command, {"export.csv", "out.txt"}));
    if (c.refused.empty()) {
      EXPECT_EQ(window.status, 0) << window.err;
    } else {
      EXPECT_EQ(window.status, 1);
      const std::size_t at = window.err.find(c.refused);
      EXPECT_NE(at, std::string::npos) << window.err;
      EXPECT_NE(window.err.find(c.cause, at), std::string::npos) << window.err;
      EXPECT_NE(window.err.find("--columnas", at), std::string::npos) << window.err;
    }
    Put("pairs.txt", c.pairs);
    const testing::ProgramResult bare =
        Cli(Join(c.command, {"pairs.txt", "pairs-out.txt"}));
    ASSERT_EQ(bare.status, 0) << bare.err;
    const auto records = Records(Get("pairs-out.txt"));
    ASSERT_EQ(records.size(), 2u);
    const testing::ProgramResult columns =
        Cli(Join(Join(c.command, c.columns), {"export.csv", "columns.csv"}));
    ASSERT_EQ(columns.status, 0) << columns.err;
    EXPECT_EQ(Get("columns.csv"), Expand(c.output, records));
    EXPECT_NE(columns.out.find("Puntos convertidos: 2\n"), std::string::npos)
        << columns.out;
  }
}

// A header that reads as a point is still the header, but never silently;
// a Notepad file in UTF-16 and thousands separators are refused as such.
TEST_F(ExportsTest, WhatCannotBeReadIsSaid) {
  const Args husos = {"husos", "--huso-entrada", "30", "--huso-salida", "31"};
  Put("noheader.txt", "440418.619,4474475.804\r\n440500,4474500.1\r\n");
  const testing::ProgramResult lost = Cli(Join(husos, {"noheader.txt", "out.txt"}));
  EXPECT_EQ(lost.status, 0);
  EXPECT_EQ(
      lost.err,
      "Aviso: la línea 1 del fichero de entrada («440418.619,4474475.804») parece un "
      "punto y se ha tomado como cabecera, que no se convierte. Si el fichero no "
      "tiene cabecera, añádale una línea al principio o use --columnas x,y "
      "--sin-cabecera.\n");
  EXPECT_NE(lost.out.find("Puntos convertidos: 1\n"), std::string::npos);

  Put("utf16.txt", std::string("\xFF\xFEX\0,\0Y\0\r\0\n\0", 12));
  for (const Args& layout : {Args{}, Args{"--columnas", "x,y"}}) {
    const testing::ProgramResult run =
        Cli(Join(Join(husos, layout), {"utf16.txt", "out16.txt"}));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "El fichero de entrada utf16.txt está en UTF-16 (el «Unicode» del Bloc de "
              "notas), que NORVEX no lee: guárdelo como UTF-8.\n"
              "El fichero de salida no se ha modificado.\n");
  }

  Put("thousands.csv", "X;Y\n440.418,619;4.474.475,804\n");
  const testing::ProgramResult grouped =
      Cli(Join(husos, {"--columnas", "x,y", "thousands.csv", "out.csv"}));
  EXPECT_EQ(grouped.status, 1);
  EXPECT_EQ(
      grouped.err,
      "Línea 2 del fichero de entrada: «440.418,619» no es un número. Parece que los "
      "números llevan separador de miles, que NORVEX no admite. Guarde el fichero "
      "sin separador de miles.\nEl fichero de salida no se ha modificado.\n");
}

// On the standard output a column file's lines are the input's, one for
// one: a failure says how many of them went out.
TEST_F(ExportsTest, AFailureOnTheStandardOutputCountsTheInputsLines) {
  Put("in.csv", "N;X;Y\n1;440418,6;4474475,8\n\n2;1e300;4474500\n");
  const testing::ProgramResult run =
      Cli({"husos", "--huso-entrada", "30", "--huso-salida", "31", "--sin-limite",
           "--columnas", "-,x,y", "in.csv", "-"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "El punto 2 (línea 4 del fichero de entrada) está fuera del dominio: este "
            "1e+300\nLa salida estándar solo tiene las líneas 1 a 3 del fichero de "
            "entrada.\n");
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 3);
}

// What --columnas cannot match is refused with its line, before a wrong
// number can be written.
TEST_F(ExportsTest, ColumnsThatDoNotMatchAreRefused) {
  const Args husos = {"husos", "--huso-entrada", "30", "--huso-salida", "31"};
  const std::string unchanged = "\nEl fichero de salida no se ha modificado.\n";
  const struct {
    const char* what;
    std::string input;
    Args columns;
    std::string message;
  } cases[] = {
      {.what = "no separator splits the header into the columns named",
       .input = "X,Y\n1,2\n",
       .columns = {"--columnas", "-,x,y"},
       .message = "Ningún separador (coma, punto y coma, tabulador o blancos) divide la "
                  "línea 1 del fichero de entrada en los 3 campos que nombra --columnas: "
                  "indique el separador con --separador."},
      {.what = "two separators split it, and no data line tells them apart",
       .input = "a,b;c\n",
       .columns = {"--columnas", "x,y"},
       .message = "Tanto «,» como «;» dividen la línea 1 del fichero de entrada en los 2 "
                  "campos que nombra --columnas: indique el separador con --separador."},
      {.what = "a line with another number of fields",
       .input = "N;X;Y\n1;440418,6;4474475,8\n2;440500;4474500;650\n",
       .columns = {"--columnas", "-,x,y"},
       .message =
           "Línea 3 del fichero de entrada: «2;440500;4474500;650» tiene 4 campos, "
           "y --columnas nombra 3. Compruebe que --columnas nombra bien las columnas "
           "del fichero."},
      {.what = "an empty coordinate",
       .input = "N;X;Y\n1;;4474475,8\n",
       .columns = {"--columnas", "-,x,y"},
       .message =
           "Línea 2 del fichero de entrada: el campo de la coordenada x está vacío. "
           "Compruebe que --columnas nombra bien las columnas del fichero."},
      {.what = "a quote that is not closed",
       .input = "N;X;Y\n\"1;440418,6;4474475,8\n",
       .columns = {"--columnas", "-,x,y"},
       .message = "Línea 2 del fichero de entrada: «\"1;440418,6;4474475,8» tiene unas "
                  "comillas que no se cierran. Compruebe que --columnas nombra bien las "
                  "columnas del fichero."},
      {.what = "the header split by the separator given",
       .input = "N;X;Y\n1;440418,6;4474475,8\n",
       .columns = {"--columnas", "-,x,y", "--separador", "tab"},
       .message = "La cabecera (línea 1 del fichero de entrada) tiene 1 campos con el "
                  "separador indicado, y --columnas nombra 3."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Put("in.csv", c.input);
    Put("out.csv", "anterior\n");
    const testing::ProgramResult run =
        Cli(Join(Join(husos, c.columns), {"in.csv", "out.csv"}));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, c.message + unchanged);
    EXPECT_EQ(Get("out.csv"), "anterior\n");
  }
}

}  // namespace
}  // namespace norvex
