// The input coordinate file and the table it is read into.
//
// Layout: line 1 is a header, read whole and discarded; then a stream of
// numbers, two per point, separated by commas, blanks, tabs or line ends
// (CR LF, LF or a lone CR).  A UTF-8 byte-order mark and blank lines are
// skipped.  A line holds at most kMaxLineBytes bytes, its end not counted, so
// that a file that is not a coordinate file (one without line ends, say)
// fails at once instead of being read whole into memory.
#pragma once

#include <array>
#include <cstddef>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace norvex {

inline constexpr int kMaxPoints = 10000;
inline constexpr std::size_t kMaxLineBytes = 65536;

// Grows with the points read, up to kMaxPoints rows.
struct PointTable {
  // Row r (1-based in the file) is rows[r - 1]: the first and the second
  // number of the point, as written.
  std::vector<std::array<double, 2>> rows;
  // Line of the input file that holds the first number of each row, for
  // messages that name where a point came from.
  std::vector<long> lines;
  int count = 0;
};

// Reads the whole file.  Throws JobFailure (texts/job_failure.hpp) when the
// file cannot be opened or is not a regular file, is empty, has a line that
// is too long, ends inside a point, holds a field that is not a number, or
// holds more than kMaxPoints points.
std::unique_ptr<PointTable> ReadPointTable(const std::string& file_name);

// The same, from a stream already open; `file_name` only names it in messages.
std::unique_ptr<PointTable> ReadPointTable(std::istream& in,
                                           const std::string& file_name);

}  // namespace norvex
