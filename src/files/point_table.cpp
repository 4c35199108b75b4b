#include "files/point_table.hpp"

#include <sys/stat.h>

#include <charconv>
#include <cmath>
#include <fstream>
#include <istream>
#include <string_view>

#include "files/blanks.hpp"
#include "job/job_failure.hpp"
#include "job/messages.hpp"

namespace norvex {

namespace {

// A field as it is shown in a message: long garbage (a binary file, say) is
// cut at a character boundary so that the message stays readable.
std::string ShownField(std::string_view field) {
  constexpr std::size_t kMaxShown = 40;
  if (field.size() <= kMaxShown) return std::string(field);
  std::size_t cut = kMaxShown;
  while (cut > 0 && (static_cast<unsigned char>(field[cut]) & 0xC0) == 0x80) --cut;
  return std::string(field.substr(0, cut)) + "…";
}

// A number as written in a coordinate file: an optional sign, digits with an
// optional period and fraction, an optional exponent.  No "inf", no "nan",
// no hexadecimal, nothing outside the range of a double.
bool ParseNumber(std::string_view field, double& value) {
  std::string_view digits = field;
  if (digits.size() > 1 && digits[0] == '+' && digits[1] != '-') digits.remove_prefix(1);
  std::string_view body = digits;
  if (!body.empty() && body.front() == '-') body.remove_prefix(1);
  if (body.empty() ||
      !(body.front() == '.' || (body.front() >= '0' && body.front() <= '9')))
    return false;
  const char* first = digits.data();
  const char* last = first + digits.size();
  const auto [end, ec] = std::from_chars(first, last, value, std::chars_format::general);
  return ec == std::errc() && end == last && std::isfinite(value);
}

// Splits the stream into lines ended by LF, CR LF or a lone CR.
class LineSource {
 public:
  explicit LineSource(std::istream& in) : in_(in) {}

  bool Next(std::string& line) {
    // What is left of the last LF-ended chunk after a lone CR comes first.
    if (pending_valid_) {
      return Split(std::move(pending_), line);
    }
    std::string chunk;
    if (!std::getline(in_, chunk)) return false;
    return Split(std::move(chunk), line);
  }

 private:
  bool Split(std::string chunk, std::string& line) {
    pending_valid_ = false;
    pending_.clear();
    const std::size_t cr = chunk.find('\r');
    if (cr == std::string::npos || cr + 1 == chunk.size()) {
      if (cr != std::string::npos) chunk.pop_back();  // CR LF, or a CR at the end
      line = std::move(chunk);
      return true;
    }
    line.assign(chunk, 0, cr);
    pending_.assign(chunk, cr + 1);
    pending_valid_ = true;
    return true;
  }

  std::istream& in_;
  std::string pending_;
  bool pending_valid_ = false;
};

}  // namespace

std::unique_ptr<PointTable> ReadPointTable(std::istream& in,
                                           const std::string& file_name) {
  auto table = std::make_unique<PointTable>();
  LineSource lines(in);
  std::string line;
  if (!lines.Next(line)) {
    if (in.bad()) throw JobFailure(text::CannotOpenInput(file_name));
    throw JobFailure(text::EmptyInput(file_name));
  }

  long line_number = 1;
  bool half = false;  // a point's first number is read, its second is not
  int count = 0;
  auto take = [&](std::string_view field) {
    // A full table fails on the next point before anything of it is read.
    if (!half && count == kMaxPoints) throw JobFailure(std::string(text::kTooManyPoints));
    double value = 0;
    if (!ParseNumber(field, value)) {
      throw JobFailure(text::NotANumber(line_number, ShownField(field)));
    }
    if (!half) {
      table->rows[count][0] = value;
      table->lines[count] = line_number;
      half = true;
    } else {
      table->rows[count][1] = value;
      ++count;
      half = false;
    }
  };

  while (lines.Next(line)) {
    ++line_number;
    const std::string_view rest = TrimBlanks(line);
    if (rest.empty()) continue;
    // Commas separate fields, and every comma-separated field must hold
    // something; inside a field, blanks separate numbers.
    std::size_t start = 0;
    for (;;) {
      const std::size_t comma = rest.find(',', start);
      const std::string_view field = TrimBlanks(rest.substr(
          start, comma == std::string_view::npos ? rest.npos : comma - start));
      if (field.empty()) take(field);  // reports the empty field
      std::size_t pos = 0;
      while (pos < field.size()) {
        std::size_t end = pos;
        while (end < field.size() && !IsBlank(field[end])) ++end;
        take(field.substr(pos, end - pos));
        pos = end;
        while (pos < field.size() && IsBlank(field[pos])) ++pos;
      }
      if (comma == std::string_view::npos) break;
      start = comma + 1;
    }
  }
  if (in.bad()) throw JobFailure(text::CannotOpenInput(file_name));
  if (half) throw JobFailure(text::InputEndsInsidePoint(table->lines[count]));
  table->count = count;
  return table;
}

std::unique_ptr<PointTable> ReadPointTable(const std::string& file_name) {
  struct stat st {};
  if (::stat(file_name.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) {
    throw JobFailure(text::CannotOpenInput(file_name));
  }
  std::ifstream in(file_name, std::ios::binary);
  if (!in) throw JobFailure(text::CannotOpenInput(file_name));
  return ReadPointTable(in, file_name);
}

}  // namespace norvex
