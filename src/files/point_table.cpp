#include "files/point_table.hpp"

#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <exception>
#include <istream>
#include <optional>
#include <string_view>
#include <utility>

#include "files/blanks.hpp"
#include "files/number_text.hpp"
#include "posix/descriptor.hpp"
#include "texts/input_texts.hpp"
#include "texts/job_failure.hpp"
#include "texts/messages.hpp"

namespace norvex {

namespace {

// A read that fails once the file is open.
[[noreturn]] void CannotRead(const std::string& file_name, int error) {
  throw JobFailure(text::CannotReadInput(file_name, text::InputCause(error)));
}

}  // namespace

std::string_view LineEndBytes(LineEnd end) {
  switch (end) {
    case LineEnd::None:
      return {};
    case LineEnd::Lf:
      return "\n";
    case LineEnd::Cr:
      return "\r";
    case LineEnd::CrLf:
      return "\r\n";
  }
  return {};
}

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool HasNul(std::string_view line) { return line.find('\0') != std::string_view::npos; }

// Bytes an input that may wait is read in at most per block, whatever its
// lines.
constexpr std::size_t kBlockBytes = std::size_t{4} << 20;

// The size of a piece that Next cuts, and the least a read asks for.
constexpr std::size_t kSequentialPiece = std::size_t{64} << 10;
constexpr std::size_t kLeastChunk = kMaxLineBytes + 4096;

// Reads from an empty chunk of spares hold more than this only as long as a
// line needs it.
constexpr std::size_t kChunksKept = 4;

// The first LF, CR or NUL byte in [p, e), or e: sixteen bytes a step, where
// the processor compares them at once.
const char* LineStop(const char* p, const char* e) {
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i nul = _mm_setzero_si128();
  while (e - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hit =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr)),
                     _mm_cmpeq_epi8(v, nul));
    const int mask = _mm_movemask_epi8(hit);
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  while (p != e && *p != '\n' && *p != '\r' && *p != '\0') ++p;
  return p;
}

// One past the last line end of [b, e) that is certain: an LF, or a CR
// followed by a byte that is not an LF (a CR at the very end may be the
// first half of a CR LF that the next read completes).
const char* LinesEnd(const char* b, const char* e) {
  const char* p = e;
  if (p != b && p[-1] == '\r') --p;
  while (p != b && p[-1] != '\n' && p[-1] != '\r') --p;
  return p;
}

// The end of the first line that ends at or after `from` (b < from < le,
// le itself after a certain line end): where a piece is cut.
const char* CutAfter(const char* from, const char* le) {
  for (const char* p = from; p < le; ++p) {
    if (p[-1] == '\n' || (p[-1] == '\r' && *p != '\n')) return p;
  }
  return le;
}

// The numbers of a line of the window's format: commas separate fields, and
// inside a field blanks separate numbers.  `count` counts them all; the
// first two are kept.  Returns the fault when a field is empty or no number.
struct PairsLine {
  long count = 0;
  double numbers[2] = {0, 0};
  std::optional<text::LineFault> fault;
  std::string_view bad_field;
};

PairsLine ReadPairsLine(std::string_view rest) {
  PairsLine result;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = rest.find(',', start);
    const std::string_view field = TrimBlanks(
        rest.substr(start, comma == std::string_view::npos ? rest.npos : comma - start));
    if (field.empty()) {
      result.fault = text::LineFault::EmptyField;
      return result;
    }
    std::size_t pos = 0;
    while (pos < field.size()) {
      std::size_t end = pos;
      while (end < field.size() && !IsBlank(field[end])) ++end;
      const std::string_view token = field.substr(pos, end - pos);
      const std::optional<double> value = ParseField(token);
      if (!value) {
        result.fault = text::LineFault::NotANumber;
        result.bad_field = token;
        return result;
      }
      if (result.count < 2) result.numbers[result.count] = *value;
      ++result.count;
      pos = end;
      while (pos < field.size() && IsBlank(field[pos])) ++pos;
    }
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return result;
}

// Does `separator` split `line` into as many fields as `roles` names?
bool SplitsInto(std::string_view line, FieldSeparator separator,
                const std::vector<ColumnRole>& roles, std::vector<FieldBounds>& fields) {
  return SplitFields(line, separator, fields) && fields.size() == roles.size();
}

// ... and do the coordinates of the data line `line` then read as numbers?
bool ReadsAsPoint(std::string_view line, FieldSeparator separator,
                  const std::vector<ColumnRole>& roles,
                  std::vector<FieldBounds>& fields) {
  if (!SplitsInto(line, separator, roles, fields)) return false;
  for (std::size_t i = 0; i < roles.size(); ++i) {
    if (roles[i] != ColumnRole::X && roles[i] != ColumnRole::Y) continue;
    const FieldBounds& f = fields[i];
    const bool comma = separator != FieldSeparator::Comma || f.quoted;
    if (!ReadCoordinate(line.substr(f.content_begin, f.content_end - f.content_begin),
                        comma)
             .value)
      return false;
  }
  return true;
}

using Refusal = ParsedPiece::Refusal;

// Parse's reading of one line that holds a point (or, in a column file,
// none): the record it makes, or false with the refusal.
class LineReader {
 public:
  LineReader(const InputLayout& layout, FieldSeparator separator, ParsedPiece& parsed)
      : layout_(layout), separator_(separator), parsed_(parsed) {}

  // A line of the window's format, `line` its number within the piece.
  bool Pairs(std::string_view line, long number) {
    const std::string_view rest = TrimBlanks(line);
    if (rest.empty()) return true;
    const PairsLine numbers = ReadPairsLine(rest);
    using text::LineFault;
    if (numbers.fault) return Refuse({*numbers.fault, line, 0, numbers.bad_field, {}});
    if (numbers.count > 2)
      return Refuse({LineFault::TooManyNumbers, line, numbers.count, {}, {}});
    // The first data line says how the piece holds its points: two numbers a
    // line, or one number a line throughout (Number holds it to the lines
    // before the piece).
    if (parsed_.per_line == 0) {
      parsed_.per_line = static_cast<int>(numbers.count);
      parsed_.first_data = number;
      parsed_.first_data_text = line;
    }
    if (numbers.count != parsed_.per_line) {
      return Refuse({numbers.count == 1 ? LineFault::OneNumberAmongPairs
                                        : LineFault::TwoNumbersAmongSingles,
                     line,
                     numbers.count,
                     {},
                     {}});
    }
    InputRecord& r = parsed_.block.records.emplace_back();
    r.line = number;
    r.first = numbers.numbers[0];
    if (parsed_.per_line == 2) {
      r.second = numbers.numbers[1];
      r.point = ++parsed_.points;
    } else {
      ++parsed_.points;  // a number, paired by Number
    }
    return true;
  }

  // A line of a column file at `at` in the piece, its end `end_size` bytes;
  // `skip`, the bytes of a byte-order mark before it.
  bool Columns(std::string_view line, std::size_t end_size, std::size_t at, long number,
               std::size_t skip) {
    const ColumnLayout& columns = *layout_.columns;
    std::vector<InputRecord>& records = parsed_.block.records;
    const auto keep_text = [&](InputRecord& r) {
      r.text_begin = static_cast<std::uint32_t>(at);
      r.text_size = static_cast<std::uint32_t>(line.size() + end_size);
      r.end_size = static_cast<std::uint8_t>(end_size);
    };
    if (TrimBlanks(line).empty()) {  // copied as it is
      InputRecord& r = records.emplace_back();
      r.line = number;
      keep_text(r);
      return true;
    }
    const std::string_view body = line.substr(skip);
    using text::LineFault;
    std::vector<FieldBounds>& fields = parsed_.fields;
    if (!SplitFields(body, separator_, fields))
      return Refuse({LineFault::UnclosedQuote, line, 0, {}, text::LikelyCause::None});
    if (fields.size() != columns.roles.size()) {
      return Refuse({LineFault::FieldCount,
                     line,
                     static_cast<long>(fields.size()),
                     {},
                     text::LikelyCause::None});
    }
    double values[2] = {0, 0};
    NumberSpan spans[2];
    std::optional<NumberSpan> height;
    std::optional<double> height_value;
    for (std::size_t i = 0; i < columns.roles.size(); ++i) {
      const ColumnRole role = columns.roles[i];
      if (role == ColumnRole::Other) continue;
      const FieldBounds& f = fields[i];
      std::string_view content =
          body.substr(f.content_begin, f.content_end - f.content_begin);
      const std::string_view number_text = TrimBlanks(content);
      NumberSpan span{.begin = static_cast<std::uint32_t>(
                          skip + f.content_begin + (number_text.data() - content.data())),
                      .size = static_cast<std::uint32_t>(number_text.size())};
      const CoordinateRead read =
          ReadCoordinate(number_text, separator_ != FieldSeparator::Comma || f.quoted);
      span.mark = read.mark;
      if (role == ColumnRole::Height) {
        height = span;
        height_value = read.value;
        continue;
      }
      if (!read.value) {
        switch (read.problem) {
          case CoordinateProblem::Empty:
            return Refuse({LineFault::EmptyCoordinate, line, 0,
                           role == ColumnRole::X ? "x" : "y", text::LikelyCause::None});
          case CoordinateProblem::ThousandsSeparator:
            return Refuse({LineFault::NotANumber, line, 0, number_text,
                           text::LikelyCause::ThousandsSeparator});
          case CoordinateProblem::NotANumber:
            break;
        }
        return Refuse(
            {LineFault::NotANumber, line, 0, number_text, text::LikelyCause::None});
      }
      const int which = role == ColumnRole::X ? 0 : 1;
      values[which] = *read.value;
      spans[which] = span;
    }
    InputRecord& r = records.emplace_back();
    r.line = number;
    r.point = ++parsed_.points;
    r.first = values[0];
    r.second = values[1];
    r.x = spans[0];
    r.y = spans[1];
    r.height = height;
    r.height_value = height_value;
    keep_text(r);
    return true;
  }

 private:
  bool Refuse(const Refusal& refusal) {
    parsed_.refusal = refusal;
    return false;
  }

  const InputLayout& layout_;
  FieldSeparator separator_;
  ParsedPiece& parsed_;
};

}  // namespace

PointReader::PointReader(ReadBytes read, const std::string& file_name,
                         const InputLayout& layout, std::optional<long> max_points,
                         bool regular)
    : read_(std::move(read)),
      regular_(regular),
      layout_(layout),
      max_points_(max_points),
      file_name_(file_name) {
  ReadHeader();
}

PointReader::PointReader(const InputFile& file, const InputLayout& layout,
                         std::optional<long> max_points)
    : PointReader([&file](char* data, std::size_t size) { return file.Read(data, size); },
                  file.name(), layout, max_points, file.regular()) {}

// One more read after the unread bytes, into a chunk of its own when the
// current one is full (its bytes may still be a piece's): the unread bytes
// go to its start.  False at the end of the input or when the read failed.
bool PointReader::Fill() {
  const std::size_t held = end_ - begin_;
  if (!chunk_ || end_ == chunk_->capacity) {
    const std::size_t need = std::max({chunk_bytes_, held * 2, kLeastChunk});
    std::shared_ptr<InputChunk> next;
    for (std::shared_ptr<InputChunk>& spare : spares_) {
      if (spare && spare.use_count() == 1 && spare->capacity >= need) {
        next = std::move(spare);
        break;
      }
    }
    std::erase(spares_, nullptr);
    if (!next) next = std::make_shared<InputChunk>(need);
    if (held != 0) std::memcpy(next->bytes.get(), chunk_->bytes.get() + begin_, held);
    if (chunk_ && spares_.size() < kChunksKept) spares_.push_back(std::move(chunk_));
    chunk_ = std::move(next);
    begin_ = 0;
    end_ = held;
  }
  std::size_t n = 0;
  try {
    n = read_(chunk_->bytes.get() + end_, chunk_->capacity - end_);
  } catch (...) {
    read_fault_ = std::current_exception();
    return false;
  }
  if (n == 0) {
    eof_ = true;
    return false;
  }
  end_ += n;
  return true;
}

// The line that starts `at` bytes after the unread ones, read as far as it
// needs, without taking it: into `line` (valid until the next read), its end
// into `end`, and `at` moved past it.  False at the end of the input.  A
// read's failure is thrown at once; `number` names the line when it is too
// long.
bool PointReader::PeekLine(std::size_t& at, std::string_view& line, LineEnd& end,
                           long number) {
  for (;;) {
    const char* data = chunk_ ? chunk_->bytes.get() : nullptr;
    const char* b = data + begin_ + at;
    const char* e = data + end_;
    const char* stop = b;
    while (stop != e && *stop != '\n' && *stop != '\r') ++stop;
    if (static_cast<std::size_t>(stop - b) > kMaxLineBytes) {
      throw JobFailure(text::LineTooLong(number, kMaxLineBytes));
    }
    std::size_t end_size = 0;
    if (stop != e && *stop == '\n') {
      end = LineEnd::Lf;
      end_size = 1;
    } else if (stop != e && (stop + 1 != e || eof_)) {
      end = stop + 1 != e && stop[1] == '\n' ? LineEnd::CrLf : LineEnd::Cr;
      end_size = end == LineEnd::CrLf ? 2 : 1;
    } else if (eof_) {
      if (b == e) return false;
      end = LineEnd::None;
    } else {
      if (!Fill() && read_fault_) std::rethrow_exception(read_fault_);
      continue;
    }
    line = std::string_view(b, static_cast<std::size_t>(stop - b));
    at += line.size() + end_size;
    return true;
  }
}

void PointReader::ReadHeader() {
  std::size_t at = 0;
  std::string_view first;
  LineEnd end = LineEnd::None;
  if (!PeekLine(at, first, end, 1)) throw JobFailure(text::EmptyInput(file_name_));
  if (first.starts_with("\xFF\xFE") || first.starts_with("\xFE\xFF"))
    throw JobFailure(text::InputInUtf16(file_name_));
  if (HasNul(first)) throw JobFailure(text::InputHasNulBytes(file_name_, 1));
  if (first.starts_with(kByteOrderMark)) bom_ = kByteOrderMark.size();
  const std::string_view body = first.substr(bom_);

  if (!layout_.columns) {
    // The header is discarded, but a header that reads as a point may be a
    // first point lost: that is said.
    const PairsLine numbers = ReadPairsLine(TrimBlanks(body));
    if (!numbers.fault && !TrimBlanks(body).empty()) {
      header_notice_ = text::HeaderLooksLikePoint(body, layout_.front, false);
    }
    begin_ += at;
    return;
  }
  const ColumnLayout& columns = *layout_.columns;
  if (columns.header) {
    header_line_ = first;
    header_end_ = end;
    begin_ += at;
  } else {
    line_number_ = 0;  // line 1 is the first data line
    line1_is_data_ = true;
  }
  if (columns.separator) {
    separator_ = *columns.separator;
  } else {
    FindSeparator();
  }
  if (columns.header) TakeColumnHeader();
}

// The separator is the one that splits the header (or, without one, the
// first data line) into as many fields as the roles name; where more than
// one does, the one that splits the data line so too and then reads its
// coordinates as numbers ("1;440418,619;4474475,804" splits into three at
// its commas as well).  Blanks count only where no comma, semicolon or tab
// splits the line: "X, Y" is split by its comma.  The data lines looked at
// stay unread: the pieces begin with them.
void PointReader::FindSeparator() {
  const ColumnLayout& columns = *layout_.columns;
  // Blank lines before the first data line are copied like any other.
  const auto blank = [](const std::string& l) { return TrimBlanks(l).empty(); };
  std::vector<std::string> pending;
  std::size_t at = 0;
  std::string_view line;
  LineEnd end = LineEnd::None;
  while ((pending.empty() || blank(pending.back())) &&
         PeekLine(at, line, end, line_number_ + 1 + static_cast<long>(pending.size()))) {
    pending.emplace_back(line);
  }
  std::optional<std::string_view> data;
  long data_line = 0;
  for (std::size_t i = 0; i < pending.size(); ++i) {
    if (!blank(pending[i])) {
      data = std::string_view(pending[i]);
      if (!columns.header && i == 0) data->remove_prefix(bom_);
      data_line = line_number_ + 1 + static_cast<long>(i);
      break;
    }
  }
  // The header decides; without one, the first data line (whose byte-order
  // mark, if any, is no part of its first field).
  const std::optional<std::string_view> first =
      columns.header ? std::string_view(header_line_).substr(bom_) : data;
  std::vector<FieldBounds> fields;
  std::vector<FieldSeparator> found;
  if (first) {
    for (const FieldSeparator s :
         {FieldSeparator::Comma, FieldSeparator::Semicolon, FieldSeparator::Tab}) {
      if (SplitsInto(*first, s, columns.roles, fields)) found.push_back(s);
    }
    if (found.empty() &&
        SplitsInto(*first, FieldSeparator::Blanks, columns.roles, fields))
      found.push_back(FieldSeparator::Blanks);
  }
  // Where it does not, the data line tells the separators apart, as far as
  // it can.
  const auto narrow = [&](auto keeps) {
    std::vector<FieldSeparator> kept;
    for (const FieldSeparator s : found)
      if (keeps(s)) kept.push_back(s);
    if (!kept.empty()) found = kept;
  };
  if (found.size() > 1 && data) {
    narrow([&](FieldSeparator s) { return SplitsInto(*data, s, columns.roles, fields); });
    narrow(
        [&](FieldSeparator s) { return ReadsAsPoint(*data, s, columns.roles, fields); });
  }
  const long named = static_cast<long>(columns.roles.size());
  const long line_at = columns.header ? 1 : data_line;
  if (found.empty()) throw JobFailure(text::NoSeparatorSplits(line_at, named));
  if (found.size() > 1) {
    throw JobFailure(text::SeveralSeparatorsSplit(
        line_at, named, text::SeparatorName(static_cast<int>(found[0])),
        text::SeparatorName(static_cast<int>(found[1]))));
  }
  separator_ = found[0];
}

void PointReader::TakeColumnHeader() {
  const ColumnLayout& columns = *layout_.columns;
  const std::string_view header = std::string_view(header_line_).substr(bom_);
  std::vector<FieldBounds> fields;
  if (!SplitFields(header, separator_, fields) || fields.size() != columns.roles.size()) {
    throw JobFailure(text::HeaderFieldCount(static_cast<long>(fields.size()),
                                            static_cast<long>(columns.roles.size())));
  }
  ColumnHeader h;
  h.text = header_line_;
  h.text += LineEndBytes(header_end_);
  h.end_size = static_cast<std::uint8_t>(LineEndBytes(header_end_).size());
  bool numbers = true;
  for (std::size_t i = 0; i < columns.roles.size(); ++i) {
    const ColumnRole role = columns.roles[i];
    if (role != ColumnRole::X && role != ColumnRole::Y) continue;
    const FieldBounds& f = fields[i];
    const std::string_view name =
        header.substr(f.content_begin, f.content_end - f.content_begin);
    NumberSpan span{.begin = static_cast<std::uint32_t>(bom_ + f.content_begin),
                    .size = f.content_end - f.content_begin};
    (role == ColumnRole::X ? h.x : h.y) = span;
    numbers =
        numbers && ReadCoordinate(name, separator_ != FieldSeparator::Comma || f.quoted)
                       .value.has_value();
  }
  if (numbers) header_notice_ = text::HeaderLooksLikePoint(header, layout_.front, true);
  column_header_ = std::move(h);
}

// Reads an input that may wait until `lines` lines are buffered (or
// kBlockBytes, or its end): a block, read before any of it is converted, as
// the reader of whole lines would read it.
void PointReader::ReadBlock(long lines) {
  long counted = 0;
  std::size_t scanned = 0;  // bytes after begin_ whose line ends are counted
  std::size_t line = 0;     // where the line being read begins
  for (;;) {
    const char* b = chunk_ ? chunk_->bytes.get() + begin_ : nullptr;
    const std::size_t held = end_ - begin_;
    while (scanned < held && counted < lines) {
      const char c = b[scanned];
      if (c == '\r' && scanned + 1 == held) break;  // its LF may be next
      ++scanned;
      if (c == '\n' || (c == '\r' && b[scanned] != '\n')) {
        ++counted;
        line = scanned;
      }
    }
    // A line longer than any the reader takes is not waited for to its end.
    if (counted >= lines || held >= kBlockBytes || held - line > kMaxLineBytes + 1 ||
        eof_ || read_fault_)
      return;
    Fill();
  }
}

bool PointReader::Buffered() const {
  if (regular_ || ended_ || eof_ || read_fault_) return true;
  if (!in_block_ || !chunk_) return false;
  const char* b = chunk_->bytes.get() + begin_;
  const char* e = chunk_->bytes.get() + end_;
  return LinesEnd(b, e) != b || static_cast<std::size_t>(e - b) > kMaxLineBytes + 1;
}

bool PointReader::NextPiece(InputPiece& piece, std::size_t size, long block_lines) {
  piece = {};
  if (ended_) return false;
  chunk_bytes_ = std::max(16 * size, kLeastChunk);
  if (!regular_ && !in_block_) {
    ReadBlock(block_lines);
    in_block_ = true;
  }
  for (;;) {
    const char* data = chunk_ ? chunk_->bytes.get() : nullptr;
    const char* b = data + begin_;
    const char* e = data + end_;
    // At the end every byte is in a line; after a failed read, only the
    // lines whose end is certain, as the bytes after them were never read.
    const char* le = eof_ ? e : LinesEnd(b, e);
    const auto whole = static_cast<std::size_t>(le - b);
    const bool ended = eof_ || read_fault_;
    const char* cut = nullptr;
    if (whole >= size) {
      cut = CutAfter(b + size, le);
    } else if (whole > 0 && (ended || !regular_)) {
      cut = le;
    } else if (!ended && static_cast<std::size_t>(e - le) > kMaxLineBytes + 1) {
      // A line longer than any the reader takes, never read to its end: the
      // whole lines before it go first, then as much of it as is read, which
      // Parse refuses.
      cut = whole > 0 ? le : e;
    }
    if (cut != nullptr) {
      piece.chunk = chunk_;
      piece.bytes = std::string_view(b, static_cast<std::size_t>(cut - b));
      if (first_piece_ && line1_is_data_) piece.bom = bom_;
      first_piece_ = false;
      begin_ += piece.bytes.size();
      piece.last = eof_ && begin_ == end_;
      ended_ = piece.last;
      if (!regular_ && LinesEnd(data + begin_, e) == data + begin_) in_block_ = false;
      return true;
    }
    if (eof_) {  // the end, after the last line: an empty piece says so
      piece.last = true;
      ended_ = true;
      return true;
    }
    if (read_fault_) {
      ended_ = true;
      std::rethrow_exception(read_fault_);
    }
    if (regular_) {
      Fill();
    } else {
      ReadBlock(block_lines);
    }
  }
}

void PointReader::Parse(const InputPiece& piece, ParsedPiece& parsed) const {
  parsed.block.records.clear();
  parsed.block.text = piece.bytes;
  parsed.fault = nullptr;
  parsed.last = piece.last;
  parsed.lines = 0;
  parsed.points = 0;
  parsed.stop = ParsedPiece::Stop::None;
  parsed.stop_line = 0;
  parsed.per_line = 0;
  parsed.first_data = 0;
  parsed.first_data_text = {};
  LineReader reader(layout_, separator_, parsed);
  const char* const base = piece.bytes.data();
  const char* p = base;
  const char* const e = base + piece.bytes.size();
  while (p != e) {
    const char* stop = LineStop(p, e);
    bool nul = false;
    while (stop != e && *stop == '\0') {
      nul = true;
      stop = LineStop(stop + 1, e);
    }
    std::size_t end_size = 0;
    if (stop != e) end_size = *stop == '\r' && stop + 1 != e && stop[1] == '\n' ? 2 : 1;
    const long number = ++parsed.lines;
    const std::string_view line(p, static_cast<std::size_t>(stop - p));
    const auto stop_at = [&](ParsedPiece::Stop why) {
      parsed.stop = why;
      parsed.stop_line = number;
    };
    if (line.size() > kMaxLineBytes) {
      stop_at(ParsedPiece::Stop::TooLong);
      return;
    }
    if (nul) {
      stop_at(ParsedPiece::Stop::NulBytes);
      return;
    }
    const bool taken =
        layout_.columns
            ? reader.Columns(line, end_size, static_cast<std::size_t>(p - base), number,
                             number == 1 ? piece.bom : 0)
            : reader.Pairs(line, number);
    if (!taken) {
      stop_at(ParsedPiece::Stop::Refused);
      return;
    }
    p = stop + end_size;
  }
}

std::exception_ptr PointReader::TooManyPointsFault() const {
  return std::make_exception_ptr(JobFailure(layout_.front == text::Front::CommandLine
                                                ? text::TooManyPointsCli(*max_points_)
                                                : text::TooManyPoints(*max_points_)));
}

std::exception_ptr PointReader::RefusedAt(long line, const Refusal& refusal) const {
  const text::RefusedLine refused{
      .line = line,
      .content = refusal.line,
      .fault = refusal.fault,
      .count = refusal.count,
      .fields = layout_.columns ? static_cast<long>(layout_.columns->roles.size()) : 0,
      .detail = refusal.detail,
      .cause = refusal.cause ? *refusal.cause
                             : LikelyCauseOf(refusal.line, refusal.fault, refusal.detail),
      .front = layout_.front,
      .columns = layout_.columns.has_value()};
  return std::make_exception_ptr(JobFailure(text::RefusedLineText(refused)));
}

// What stopped Parse, at its line in the file.
std::exception_ptr PointReader::Fault(const ParsedPiece& parsed) const {
  const long line = line_number_ + parsed.stop_line;
  switch (parsed.stop) {
    case ParsedPiece::Stop::None:
      break;
    case ParsedPiece::Stop::TooLong:
      return std::make_exception_ptr(JobFailure(text::LineTooLong(line, kMaxLineBytes)));
    case ParsedPiece::Stop::NulBytes:
      return std::make_exception_ptr(
          JobFailure(text::InputHasNulBytes(file_name_, line)));
    case ParsedPiece::Stop::Refused:
      return RefusedAt(line, parsed.refusal);
  }
  return nullptr;
}

// A point begins on every line that holds one, and the limit of points
// holds before anything of such a line is read: the first point past it
// fails as it begins, whatever its line holds.
void PointReader::Number(ParsedPiece& parsed) {
  std::vector<InputRecord>& records = parsed.block.records;
  parsed.fault = nullptr;
  if (numbered_fault_) {
    records.clear();
    return;
  }
  using Stop = ParsedPiece::Stop;
  // The window's format: a piece that begins to read its numbers otherwise
  // than the lines before it read theirs is refused at its first data line.
  if (!layout_.columns && parsed.per_line != 0) {
    if (per_line_ == 0) {
      per_line_ = parsed.per_line;
    } else if (parsed.per_line != per_line_) {
      records.clear();
      parsed.points = 0;
      parsed.lines = parsed.first_data;
      parsed.stop = Stop::Refused;
      parsed.stop_line = parsed.first_data;
      parsed.refusal = {parsed.per_line == 1 ? text::LineFault::OneNumberAmongPairs
                                             : text::LineFault::TwoNumbersAmongSingles,
                        parsed.first_data_text,
                        parsed.per_line,
                        {},
                        {}};
    }
  }
  std::exception_ptr fault;
  if (!layout_.columns && per_line_ == 1) {
    // One number a line: each pair of numbers is a point, also across pieces.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
      const double value = records[i].first;
      const long line = line_number_ + records[i].line;
      if (!half_) {
        if (max_points_ && points_ == *max_points_) {
          fault = TooManyPointsFault();
          break;
        }
        half_record_ = InputRecord{};
        half_record_.first = value;
        half_record_.line = line;
        half_record_.point = ++points_;
        half_ = true;
      } else {
        half_record_.second = value;
        records[kept++] = half_record_;
        half_ = false;
      }
    }
    records.resize(kept);
    if (!fault && parsed.stop == Stop::Refused && !half_ && max_points_ &&
        points_ == *max_points_) {
      fault = TooManyPointsFault();
    }
    if (!fault) fault = Fault(parsed);
    // A point half read when the input fails is not one.
    if (fault) half_ = false;
    if (!fault && parsed.last && half_) {
      fault = std::make_exception_ptr(
          JobFailure(text::InputEndsInsidePoint(half_record_.line)));
    }
  } else {
    long begun = parsed.points;
    if (max_points_) {
      const long room = *max_points_ - points_;
      if (begun > room) {
        const auto past =
            std::find_if(records.begin(), records.end(),
                         [room](const InputRecord& r) { return r.point == room + 1; });
        records.erase(past, records.end());
        begun = room;
        fault = TooManyPointsFault();
      } else if (parsed.stop == Stop::Refused && begun == room) {
        fault = TooManyPointsFault();
      }
    }
    if (!fault) fault = Fault(parsed);
    for (InputRecord& r : records) {
      r.line += line_number_;
      if (r.point != 0) r.point += points_;
    }
    points_ += begun;
  }
  line_number_ += parsed.lines;
  parsed.fault = fault;
  numbered_fault_ = fault != nullptr;
}

bool PointReader::Next(RecordBlock& block) {
  block.clear();
  if (next_fault_) std::rethrow_exception(std::exchange(next_fault_, nullptr));
  InputPiece piece;
  ParsedPiece parsed;
  while (NextPiece(piece, kSequentialPiece)) {
    Parse(piece, parsed);
    Number(parsed);
    const bool any = !parsed.block.records.empty();
    if (parsed.fault) {
      if (!any) std::rethrow_exception(parsed.fault);
      next_fault_ = parsed.fault;
    }
    if (any) {
      block = std::move(parsed.block);
      block.keep = piece.chunk;
      return true;
    }
  }
  return false;
}

namespace {

// Every point of `reader`, the limit of the window's table applied.
PointTable ReadAll(PointReader& reader) {
  PointTable table;
  RecordBlock block;
  while (reader.Next(block)) {
    table.rows.insert(table.rows.end(), block.records.begin(), block.records.end());
  }
  return table;
}

}  // namespace

PointTable ReadPointTable(std::istream& in, const std::string& file_name,
                          const InputLayout& layout) {
  PointReader reader(
      [&in, file_name](char* data, std::size_t size) {
        in.read(data, static_cast<std::streamsize>(size));
        if (in.bad()) CannotRead(file_name, EIO);
        return static_cast<std::size_t>(in.gcount());
      },
      file_name, layout, kMaxPoints);
  return ReadAll(reader);
}

PointTable ReadPointTable(const InputFile& file, const InputLayout& layout) {
  PointReader reader(file, layout, kMaxPoints);
  return ReadAll(reader);
}

PointTable ReadPointTable(const std::string& file_name) {
  return ReadPointTable(InputFile(file_name));
}

}  // namespace norvex
