// files/: the coordinate files and their number text: the input file and
// its reads (input_file.hpp), the reader (here), the record of a line and the layouts
// (input_record.hpp), the fields of a line (line_fields.hpp), the writer with its
// temporary file (output_file.hpp), and the locale-free parsing and writing of numbers
// and zones (number_text.hpp).  A failure is a JobFailure with its text from texts/;
// nothing of the job is used.
//
// The records an input coordinate file is read into.
//
// One line-based reader for both layouts of input_record.hpp.  Line 1 is a
// header (read whole; in the window's format discarded), unless a column
// file has none.  Lines end with CR LF, LF or a lone CR; the last may have
// no end.  A UTF-8 byte-order mark is no part of the first field; a file in
// UTF-16 (a byte-order mark FF FE or FE FF, or NUL bytes) is refused as such.
// In the window's format blank lines are skipped; in a column file they are
// copied.  A line holds at most kMaxLineBytes bytes, its end not counted, so
// that a file that is not a coordinate file (one without line ends, say)
// fails at once instead of being read whole into memory.
//
// Nothing is ever paired across a line that holds more: a line that is not
// one point (three numbers, one where the others hold two, a field that is
// no number, another count of fields than the columns named) is refused
// with its line, what it holds and its likely cause.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "files/input_file.hpp"
#include "files/input_record.hpp"
#include "files/line_fields.hpp"
#include "posix/descriptor.hpp"

namespace norvex {

inline constexpr int kMaxPoints = 10000;
inline constexpr std::size_t kMaxLineBytes = 65536;

// The points of a file in the window's format, kMaxPoints at most.
struct PointTable {
  std::vector<InputRecord> rows;
};

// Delivers up to `size` bytes into `data`, 0 at the end; throws JobFailure
// when the read fails.
using ReadBytes = std::function<std::size_t(char* data, std::size_t size)>;

// How a line ends, as the file has it.
enum class LineEnd : std::uint8_t { None, Lf, Cr, CrLf };
std::string_view LineEndBytes(LineEnd end);

// The bytes of the input as reads bring them, shared by the pieces cut from
// them: a piece's bytes stay where they are while it is parsed, converted
// and written, whatever is read after it.
struct InputChunk {
  explicit InputChunk(std::size_t size) : bytes(new char[size]), capacity(size) {}
  std::unique_ptr<char[]> bytes;  // not cleared: only bytes read are looked at
  std::size_t capacity;
};

// Whole lines of the input, cut from what the reads brought: the work that
// one worker parses.  Only the last piece of the input may end with a line
// without its end.
struct InputPiece {
  std::shared_ptr<const InputChunk> chunk;  // holds `bytes`
  std::string_view bytes;
  // Bytes of a byte-order mark before its first line: line 1, as the data
  // line of a column file without a header.
  std::size_t bom = 0;
  bool last = false;  // the input ends with it
};

// A piece as Parse reads it and Number numbers it: its records, and the
// failure that ends the input after them.
struct ParsedPiece {
  RecordBlock block;
  // Set by Number: what the input holds after the records, as the reader
  // of the whole file in one go would have thrown it there (a line that is
  // not one point, a point past the limit, the end inside a point, ...);
  // null when the input goes on.
  std::exception_ptr fault;

  // What Parse tells Number, in the piece's own numbers (its first line is
  // line 1, its first point point 1).
  enum class Stop : std::uint8_t { None, TooLong, NulBytes, Refused };
  struct Refusal {
    text::LineFault fault = text::LineFault::TooManyNumbers;
    std::string_view line;
    long count = 0;
    std::string_view detail;
    std::optional<text::LikelyCause> cause;  // none: the line's own (LikelyCauseOf)
  };
  bool last = false;  // the piece's: the input ends with it
  long lines = 0;     // lines read, the one it stopped at included
  long points = 0;    // points begun (each line of one number, one a line)
  Stop stop = Stop::None;
  long stop_line = 0;
  Refusal refusal;      // Stop::Refused
  int per_line = 0;     // the window's format: numbers a line, 0 before the first
  long first_data = 0;  // the line that said so
  std::string_view first_data_text;
  std::vector<FieldBounds> fields;  // a column line's, kept for its room
};

// The records of the input, so that a file of any length is read in
// constant memory and on every core: its bytes in pieces of whole lines
// (NextPiece, by one thread), each parsed on its own (Parse, by any number
// of threads at once), and numbered in file order (Number, by one thread at
// a time, piece after piece), so that line and point numbers, the limit of
// points, a point spanning two lines and the first fault are those of one
// reading from the start.
class PointReader {
 public:
  // Reads the header line (and, in a column file whose separator is not
  // given, up to the first data line, to find the separator).  `max_points`:
  // the most points the file may hold (kMaxPoints for the window), none for
  // no limit.  Throws JobFailure when the file is empty or in UTF-16, a line
  // read is too long, a read fails, or no separator (or more than one)
  // splits a column file's header into its fields.  `regular`: a read never
  // waits for a writer (a regular file, a stream in memory); otherwise a
  // block of lines is read at a time (Buffered).
  PointReader(const InputFile& file, const InputLayout& layout,
              std::optional<long> max_points);
  PointReader(ReadBytes read, const std::string& file_name, const InputLayout& layout,
              std::optional<long> max_points, bool regular = true);

  // The next piece of the input, of about `size` bytes of whole lines; false
  // at its end.  Reads as it needs; from an input that may wait (a pipe),
  // only when nothing is buffered, and then up to `block_lines` lines.
  // Throws a read's failure (a JobFailure) once the pieces of the lines read
  // before it have been given.
  bool NextPiece(InputPiece& piece, std::size_t size, long block_lines = kBlockLines);
  // Whether NextPiece gives a piece without waiting for a writer: always
  // from a regular input; from one that may wait, while its block lasts.
  bool Buffered() const;

  // Reads `piece` into `parsed` (emptied first): its records up to the first
  // line that cannot be read, numbered within the piece.  Safe to call for
  // several pieces at once.
  void Parse(const InputPiece& piece, ParsedPiece& parsed) const;
  // Numbers the records of `parsed`, the piece after those numbered so far,
  // from the lines and points before it, applies the limit of points, pairs
  // the numbers of one number a line (and ends a point half read at the end
  // of the input), and sets parsed.fault.  Once a piece has a fault, no
  // other is numbered.
  void Number(ParsedPiece& parsed);

  // The records of the next piece, parsed and numbered here, into `block`
  // (emptied first).  False when no record is left.  Throws JobFailure when
  // a line is too long or is not one point, the file ends inside a point or
  // holds more than the most points, or a read fails; the records read
  // before such a failure are delivered first, and the next call throws it.
  bool Next(RecordBlock& block);

  // A column file's header, as the output rewrites it; none without one,
  // and in the window's format.
  const std::optional<ColumnHeader>& column_header() const { return column_header_; }
  // The warning that line 1 was taken as the header though it reads as a
  // point; none when it does not.
  const std::optional<std::string>& header_notice() const { return header_notice_; }
  // The separator of a column file's fields (the comma in the window's
  // format).
  FieldSeparator separator() const { return separator_; }
  // The points numbered so far.
  long points() const { return points_; }

  // Lines read at a time from an input that may wait.
  static constexpr long kBlockLines = 16384;

 private:
  // The bytes: the unread ones are [begin_, end_) of chunk_.
  bool Fill();
  bool PeekLine(std::size_t& at, std::string_view& line, LineEnd& end, long number);
  void ReadBlock(long lines);
  void ReadHeader();
  void FindSeparator();
  void TakeColumnHeader();
  std::exception_ptr Fault(const ParsedPiece& parsed) const;
  std::exception_ptr RefusedAt(long line, const ParsedPiece::Refusal& refusal) const;
  std::exception_ptr TooManyPointsFault() const;

  ReadBytes read_;
  bool regular_;
  InputLayout layout_;
  std::optional<long> max_points_;
  std::string file_name_;
  std::shared_ptr<InputChunk> chunk_;
  std::vector<std::shared_ptr<InputChunk>>
      spares_;  // for a read when no piece holds them
  std::size_t chunk_bytes_ = std::size_t{256} << 10;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool eof_ = false;
  std::exception_ptr read_fault_;  // met after the bytes read
  bool ended_ = false;             // the last piece is given
  bool in_block_ = false;  // an input that may wait: a block read and not all given
  std::size_t bom_ = 0;    // bytes of a byte-order mark before line 1
  bool first_piece_ = true;
  bool line1_is_data_ = false;  // a column file without a header
  // Numbering, piece after piece.
  long line_number_ = 1;  // lines numbered so far, the header included
  long points_ = 0;       // points begun so far, the one half read included
  int per_line_ = 0;      // the window's format: numbers a line (1 or 2), 0 until known
  bool half_ = false;     // a point's first number is read, its second is not
  InputRecord half_record_;
  bool numbered_fault_ = false;
  // A column file: the separator and the header.
  FieldSeparator separator_ = FieldSeparator::Comma;
  std::string header_line_;
  LineEnd header_end_ = LineEnd::None;
  std::optional<ColumnHeader> column_header_;
  std::optional<std::string> header_notice_;
  std::exception_ptr next_fault_;  // Next's: thrown by the next call
};

// Reads the whole file, kMaxPoints at most.  Throws JobFailure when the file
// is empty, has a line that is too long, ends inside a point, holds a field
// that is not a number, or holds more than kMaxPoints points, or cannot be
// read.
PointTable ReadPointTable(const InputFile& file, const InputLayout& layout = {});

// Opens the file and reads it whole, with the failures of both.
PointTable ReadPointTable(const std::string& file_name);

// The same, from a stream already open; `file_name` only names it in messages.
PointTable ReadPointTable(std::istream& in, const std::string& file_name,
                          const InputLayout& layout = {});

}  // namespace norvex
