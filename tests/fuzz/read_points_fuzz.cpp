// libFuzzer target for the input reader: any bytes either read as records of
// points or fail with a JobFailure naming what is wrong, in text that is safe
// to show: UTF-8 without control characters.  The first byte of an input
// chooses the layout (the window's format, or one of a few column layouts,
// with or without a header) and who reads the messages; the seeds begin
// with it.  Anything else that escapes
// (another exception, a crash, a sanitizer report) is a fault.  The work of
// a run grows with its input: the table grows with the points read.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "files/point_table.hpp"
#include "texts/job_failure.hpp"

namespace {

// Well-formed UTF-8 without C0, DEL or C1 control characters.
bool IsSafeText(const std::string& s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x20 || b == 0x7F) return false;
    std::size_t n = 0;
    std::uint32_t c = 0;
    if (b < 0x80) {
      n = 1, c = b;
    } else if (b >= 0xC2 && b < 0xE0) {
      n = 2, c = b & 0x1F;
    } else if (b >= 0xE0 && b < 0xF0) {
      n = 3, c = b & 0x0F;
    } else if (b >= 0xF0 && b < 0xF5) {
      n = 4, c = b & 0x07;
    } else {
      return false;
    }
    if (i + n > s.size()) return false;
    for (std::size_t j = 1; j < n; ++j) {
      const auto cont = static_cast<unsigned char>(s[i + j]);
      if ((cont & 0xC0) != 0x80) return false;
      c = (c << 6) | (cont & 0x3F);
    }
    const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < least[n] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) return false;
    if (c >= 0x80 && c < 0xA0) return false;
    i += n;
  }
  return true;
}

// A column layout chosen by the first byte of the input, or none: the
// window's format.
std::optional<norvex::ColumnLayout> LayoutOf(std::uint8_t choice) {
  using norvex::ColumnRole;
  using norvex::FieldSeparator;
  if ((choice & 1) == 0) return std::nullopt;
  static const std::vector<ColumnRole> kRoles[] = {
      {ColumnRole::X, ColumnRole::Y},
      {ColumnRole::Other, ColumnRole::X, ColumnRole::Y, ColumnRole::Height},
      {ColumnRole::Y, ColumnRole::Other, ColumnRole::X}};
  static const std::optional<FieldSeparator> kSeparators[] = {
      std::nullopt, FieldSeparator::Comma, FieldSeparator::Semicolon, FieldSeparator::Tab,
      FieldSeparator::Blanks};
  return norvex::ColumnLayout{.roles = kRoles[(choice >> 1) % 3],
                              .separator = kSeparators[(choice >> 3) % 5],
                              .header = (choice & 0x80) == 0};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const norvex::InputLayout layout{.columns = LayoutOf(data[0]),
                                   .front = (data[0] & 0x40) != 0
                                                ? norvex::text::Front::CommandLine
                                                : norvex::text::Front::Window};
  std::istringstream in(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
  try {
    norvex::PointReader reader(
        [&in](char* bytes, std::size_t room) {
          in.read(bytes, static_cast<std::streamsize>(room));
          return static_cast<std::size_t>(in.gcount());
        },
        "fuzz", layout, norvex::kMaxPoints);
    // What is read is what the job can convert: a count in range, finite
    // numbers, on lines in file order (after the header, when there is
    // one), and in a column file every line's bytes with its numbers inside
    // them.
    norvex::RecordBlock block;
    long points = 0;
    long previous_line = 0;
    const long first_line = layout.columns && !layout.columns->header ? 1 : 2;
    while (reader.Next(block)) {
      for (const norvex::InputRecord& row : block.records) {
        if (row.line < previous_line || row.line < first_line) std::abort();
        previous_line = row.line;
        if (layout.columns) {
          if (std::size_t(row.text_begin) + row.text_size > block.text.size())
            std::abort();
          const std::string_view line = block.LineOf(row);
          if (row.point != 0 && (std::size_t(row.x.begin) + row.x.size > line.size() ||
                                 std::size_t(row.y.begin) + row.y.size > line.size()))
            std::abort();
        }
        if (row.point == 0) continue;
        if (row.point != ++points) std::abort();
        if (!std::isfinite(row.first) || !std::isfinite(row.second)) std::abort();
      }
    }
    if (points > norvex::kMaxPoints) std::abort();
  } catch (const norvex::JobFailure& failure) {
    // Every failure carries a text for the user that is safe to show.
    const std::string text = failure.what();
    if (text.empty() || !IsSafeText(text)) std::abort();
  }
  return 0;
}
