// The output coordinate file: a header line, then one record per point, every
// line ended by CR LF.
//
// The lines go to a ReplacementFile (replacement_file.hpp): a temporary
// beside the file, put in its place whole only when the job has succeeded,
// only where the user may write, and keeping what protects the file it
// replaces.  Or, for norvex-cli's "-", to the standard output as they come,
// where nothing can be taken back.  Records are handed over as the points
// are converted and gathered on their way, so that they go out in writes of
// 256 KiB or more.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/file_identity.hpp"
#include "files/input_record.hpp"
#include "files/number_text.hpp"
#include "files/replacement_file.hpp"

namespace norvex {

// What the standard output has taken, which no failure can take back: its
// complete lines, and whether a line was cut short after them.
struct WrittenLines {
  long complete = 0;
  bool cut = false;
};

class OutputFile {
 public:
  // Prepares the replacement of `file_name`, which must not be the file
  // `input`.  Throws JobFailure when the output cannot be created or
  // replaced.
  void Open(const std::string& file_name, std::optional<FileIdentity> input);
  // Writes to the standard output instead, which must not be the file
  // `input` either, and keeps `written` up to date as it takes the lines.
  void OpenStandardOutput(std::optional<FileIdentity> input, WrittenLines& written);
  void WriteLine(std::string_view line);  // the line and CR LF
  // Whole lines, each with its line end (AppendRecord).
  void WriteLines(std::string_view lines);
  // Writes what is gathered: before a failure is told, the lines before it
  // go out (or their write fails first).
  void Flush();
  // On the standard output, after a failure of the job: as many of `lines`
  // as it takes, counted in the WrittenLines; false when it takes not all
  // of them.
  bool WriteLinesAsFarAsTaken(std::string_view lines);
  // Writes what is left; a file is then synced and put in place.
  void Commit();

 private:
  void Put(std::string_view bytes);
  int PutOnStandardOutput(std::string_view bytes);  // 0, or the errno that stopped it

  WrittenLines* standard_output_ = nullptr;  // the standard output's, if it is that
  ReplacementFile file_;                     // discarded on destruction unless committed
  std::string buffer_;
};

// Opens `file` for `file_name` and writes the header line of the mode.
void OpenOutputFile(OutputFile& file, const std::string& file_name,
                    std::string_view header, std::optional<FileIdentity> input);

// The record of one point: first, a comma, second (NumberText of each),
// CR LF.
void WriteOutputRecord(OutputFile& file, double first, double second);

// What a point of the input goes out as: its two results, in the order of
// its two coordinates (x: the easting or the longitude; y: the northing or
// the latitude).
struct OutputValues {
  OutputNumber first;
  OutputNumber second;
  // A column file's height, when the job converts it: written in the place
  // of the height field's number.
  std::optional<OutputNumber> height = std::nullopt;
  // Values appended to the record (norvex-cli --factores), as cut.
  std::array<OutputNumber, 4> extra = {};
  int extra_count = 0;
};

// How records are written: in the window's format, or as the lines of a
// column file, whose coordinates take the results and every other byte
// stays; `mark` is the decimal mark of a result whose line has none in
// either coordinate (the comma where a semicolon separates the columns, as
// Spanish spreadsheets write them).
struct RecordStyle {
  bool columns = false;
  DecimalMark mark = DecimalMark::Period;
  // What separates a column file's fields, for the values appended to its
  // lines: the file's own separator (one blank where blanks separate).
  char separator = ',';
};

// The record of `r` (a line of `block`) with the results `v`: in the window's
// format `first,second` (and `,extra` for each value appended) and CR LF; in
// a column file the line as it came, each coordinate's number (and the
// height's, when it is converted) replaced by its result written with the
// field's decimal mark (or, without one, the other coordinate's, or the
// style's), the values appended after the last field with the file's
// separator and the coordinates' mark, and its own line end.  A line
// without a point is copied.
void AppendRecord(std::string& lines, const RecordBlock& block, const InputRecord& r,
                  const OutputValues& v, const RecordStyle& style);

// A column file's header line as the output has it: the names of x and y
// replaced by `x_name` and `y_name`, the names `extra` appended after the
// last field with `style`'s separator, everything else as it came, its end
// included.
std::string ColumnHeaderLine(const ColumnHeader& header, std::string_view x_name,
                             std::string_view y_name,
                             const std::vector<std::string>& extra,
                             const RecordStyle& style);

}  // namespace norvex
