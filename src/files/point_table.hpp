// The input coordinate file and the table it is read into.
//
// Layout: line 1 is a header, read whole and discarded; then a stream of
// numbers, two per point, separated by commas, blanks, tabs or line ends
// (CR LF or LF).  A UTF-8 byte-order mark and blank lines are skipped.
#pragma once

#include <array>
#include <iosfwd>
#include <memory>
#include <string>

namespace norvex {

inline constexpr int kMaxPoints = 10000;

struct PointTable {
  // Row r (1-based in the file) is rows[r - 1]: the first and the second
  // number of the point, as written.
  std::array<std::array<double, 2>, kMaxPoints> rows;
  // Line of the input file that holds the first number of each row, for
  // messages that name where a point came from.
  std::array<long, kMaxPoints> lines;
  int count = 0;
};

// Reads the whole file.  Throws JobFailure (job/job_failure.hpp) when the
// file cannot be opened, is empty, ends inside a point, holds a field that is
// not a number, or holds more than kMaxPoints points.
std::unique_ptr<PointTable> ReadPointTable(const std::string& file_name);

// The same, from a stream already open; `file_name` only names it in messages.
std::unique_ptr<PointTable> ReadPointTable(std::istream& in,
                                           const std::string& file_name);

}  // namespace norvex
