// The record of one line of the input, and the layouts its lines may have.
//
// Two layouts, one record.  The window's format: a header line, discarded,
// then the two numbers of one point on each line (or one number a line
// throughout, paired line by line); the output is a header of its own and
// `first,second` a point.  The column layout (norvex-cli --columnas): every
// field of a line has a role, the two coordinates x and y, a height h, or
// anything else; the output is the input line by line, every byte as it
// came but the numbers of the coordinates.  So a record keeps, beside its
// two numbers and its line, where the line's bytes and its coordinates'
// digits lie, for the writer to copy the rest around the results.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "texts/input_texts.hpp"

namespace norvex {

enum class ColumnRole : std::uint8_t { X, Y, Height, Other };
enum class FieldSeparator : std::uint8_t { Comma, Semicolon, Tab, Blanks };

// The fields of a column file: their roles, in order, with exactly one X and
// one Y and at most one Height; the separator, or none to find it from the
// file; whether line 1 is a header.
struct ColumnLayout {
  std::vector<ColumnRole> roles;
  std::optional<FieldSeparator> separator;
  bool header = true;
};

// Whether a column layout, if there is one, has a height column (h).
inline bool HasHeightColumn(const std::optional<ColumnLayout>& columns) {
  return columns && std::find(columns->roles.begin(), columns->roles.end(),
                              ColumnRole::Height) != columns->roles.end();
}

// How the input's lines hold their points, and who reads the messages about
// them.
struct InputLayout {
  std::optional<ColumnLayout> columns;  // none: the window's format
  text::Front front = text::Front::Window;
};

// "-,x,y,h": the roles of --columnas, a comma between them.  None when a name
// is not one of x, y, h, -, or x or y is not there exactly once, or h is
// there more than once.
std::optional<std::vector<ColumnRole>> ParseColumnRoles(std::string_view list);

// The decimal mark a coordinate was written with: a result goes out with it.
enum class DecimalMark : std::uint8_t { None, Period, Comma };

// Where a field's number lies in its line: [begin, begin + size), inside its
// quotes and blanks, which stay as they were.
struct NumberSpan {
  std::uint32_t begin = 0;
  std::uint32_t size = 0;
  DecimalMark mark = DecimalMark::None;
};

// One line of the input: a point, or (in a column file) a blank line that is
// copied as it is.
struct InputRecord {
  double first = 0;   // x: the easting, or the longitude
  double second = 0;  // y: the northing, or the latitude
  long line = 0;      // the line that holds it (its first number)
  long point = 0;     // its number among the points, from 1; 0: no point
  // The column layout only: the line's bytes, its end included, in its
  // block's text, and where its coordinates (and its height) lie in them.
  std::uint32_t text_begin = 0;
  std::uint32_t text_size = 0;
  std::uint8_t end_size = 0;  // the line end's bytes: 0, 1 (LF, CR) or 2 (CR LF)
  NumberSpan x;
  NumberSpan y;
  std::optional<NumberSpan> height;
  // The height's value, when its field reads as a number (a survey may
  // leave it empty, or write a mark there: it is copied as it stands unless
  // the job needs it).
  std::optional<double> height_value;
};

// Records in file order and the bytes of their lines (the column layout),
// where the input's reads put them: `keep` holds them.
struct RecordBlock {
  std::vector<InputRecord> records;
  std::string_view text;
  std::shared_ptr<const void> keep;

  std::string_view LineOf(const InputRecord& r) const {
    return text.substr(r.text_begin, r.text_size);
  }
  void clear() {
    records.clear();
    text = {};
    keep.reset();
  }
};

// The header of a column file as the output rewrites it: the line, its end
// included, and where the names of x and y lie.
struct ColumnHeader {
  std::string text;
  std::uint8_t end_size = 0;
  NumberSpan x;  // the name's bytes (no mark)
  NumberSpan y;
};

}  // namespace norvex
