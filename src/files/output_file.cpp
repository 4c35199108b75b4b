#include "files/output_file.hpp"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "files/number_text.hpp"
#include "posix/descriptor.hpp"
#include "texts/job_failure.hpp"
#include "texts/messages.hpp"

namespace norvex {

namespace {

constexpr std::size_t kFlushSize = std::size_t{256} << 10;

[[noreturn]] void StandardOutputFails(int error) {
  throw JobFailure(text::CannotWriteStandardOutput(text::OutputCause(error)));
}

}  // namespace

void OutputFile::Open(const std::string& file_name, std::optional<FileIdentity> input) {
  file_.Open(file_name, input);
  buffer_.reserve(kFlushSize + 128);
}

void OutputFile::OpenStandardOutput(std::optional<FileIdentity> input,
                                    WrittenLines& written) {
  // `norvex-cli husos pts.txt - > pts.txt` would empty the input while it
  // is read.
  struct stat st {};
  if (::fstat(1, &st) != 0) StandardOutputFails(errno);
  if (input && S_ISREG(st.st_mode) && IdentityOf(st) == *input) {
    throw JobFailure(text::CannotWriteStandardOutput(text::kCauseSameAsInput));
  }
  standard_output_ = &written;
  buffer_.reserve(kFlushSize + 128);
}

void OutputFile::WriteLine(std::string_view line) {
  buffer_ += line;
  buffer_ += "\r\n";
  if (buffer_.size() >= kFlushSize) Flush();
}

void OutputFile::WriteLines(std::string_view lines) {
  if (buffer_.size() + lines.size() < kFlushSize) {
    buffer_ += lines;
    return;
  }
  if (buffer_.empty()) {
    Put(lines);
    return;
  }
  buffer_ += lines;
  Flush();
}

void OutputFile::Flush() {
  Put(buffer_);
  buffer_.clear();
}

void OutputFile::Put(std::string_view bytes) {
  if (!standard_output_) {
    file_.Write(bytes);
    return;
  }
  if (const int error = PutOnStandardOutput(bytes)) StandardOutputFails(error);
}

bool OutputFile::WriteLinesAsFarAsTaken(std::string_view lines) {
  std::string pending = std::exchange(buffer_, {});
  return PutOnStandardOutput(pending) == 0 && PutOnStandardOutput(lines) == 0;
}

int OutputFile::PutOnStandardOutput(std::string_view bytes) {
  WrittenLines& written = *standard_output_;
  while (!bytes.empty()) {
    const ssize_t n =
        RetryOnInterrupt([&] { return ::write(1, bytes.data(), bytes.size()); });
    if (n < 0) {
      // A standard output left non-blocking by whoever gave it: wait until
      // it takes more.
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        pollfd ready{.fd = 1, .events = POLLOUT, .revents = 0};
        if (RetryOnInterrupt([&] { return ::poll(&ready, 1, -1); }) < 0) return errno;
        continue;
      }
      return errno;
    }
    if (n == 0) continue;  // nothing taken, nothing failed: try again
    const std::string_view taken = bytes.substr(0, static_cast<std::size_t>(n));
    written.complete += static_cast<long>(std::count(taken.begin(), taken.end(), '\n'));
    written.cut = taken.back() != '\n';
    bytes.remove_prefix(taken.size());
  }
  return 0;
}

void OutputFile::Commit() {
  Flush();
  if (!standard_output_) file_.Commit();
}

void OpenOutputFile(OutputFile& file, const std::string& file_name,
                    std::string_view header, std::optional<FileIdentity> input) {
  file.Open(file_name, input);
  file.WriteLine(header);
}

namespace {

// first, a comma, second: a record without its line end.
char* PutRecord(char* out, double first, double second) {
  out = PutNumber(out, first);
  *out++ = ',';
  return PutNumber(out, second);
}

// A result written with the decimal mark `mark`.
char* PutMarkedNumber(char* out, const OutputNumber& v, DecimalMark mark) {
  return PutNumber(out, v, mark == DecimalMark::Comma ? ',' : '.');
}

// A number of the line and what takes its place.
struct Replacement {
  NumberSpan span;
  std::string_view text;
};

// `body`, the line without its end, with the replacements (in any order)
// made, appended to `lines`.
void AppendReplaced(std::string& lines, std::string_view body, Replacement* first,
                    Replacement* last) {
  std::sort(first, last, [](const Replacement& a, const Replacement& b) {
    return a.span.begin < b.span.begin;
  });
  std::size_t at = 0;
  for (Replacement* r = first; r != last; ++r) {
    lines.append(body.substr(at, r->span.begin - at));
    lines.append(r->text);
    at = r->span.begin + r->span.size;
  }
  lines.append(body.substr(at));
}

// The values appended to a line: each after the separator, with the decimal
// mark `mark`; quoted where the comma would be both the separator and the
// mark.
void AppendExtra(std::string& lines, const OutputValues& v, DecimalMark mark,
                 char separator) {
  const bool quoted = separator == ',' && mark == DecimalMark::Comma;
  char text[kNumberRoom];
  for (int i = 0; i < v.extra_count; ++i) {
    lines.push_back(separator);
    if (quoted) lines.push_back('"');
    lines.append(text, PutMarkedNumber(text, v.extra[static_cast<std::size_t>(i)], mark));
    if (quoted) lines.push_back('"');
  }
}

}  // namespace

void AppendRecord(std::string& lines, const RecordBlock& block, const InputRecord& r,
                  const OutputValues& v, const RecordStyle& style) {
  if (!style.columns) {
    char line[(2 + 4) * kNumberRoom + 8];
    char* end = PutNumber(line, v.first);
    *end++ = ',';
    end = PutNumber(end, v.second);
    for (int i = 0; i < v.extra_count; ++i) {
      *end++ = ',';
      end = PutNumber(end, v.extra[static_cast<std::size_t>(i)]);
    }
    *end++ = '\r';
    *end++ = '\n';
    lines.append(line, static_cast<std::size_t>(end - line));
    return;
  }
  const std::string_view line = block.LineOf(r);
  if (r.point == 0) {
    lines.append(line);
    return;
  }
  const auto mark_of = [&](DecimalMark own, DecimalMark other) {
    if (own != DecimalMark::None) return own;
    return other != DecimalMark::None ? other : style.mark;
  };
  const DecimalMark x_mark = mark_of(r.x.mark, r.y.mark);
  char x_text[kNumberRoom];
  char y_text[kNumberRoom];
  char h_text[kNumberRoom];
  Replacement replaced[3] = {
      {r.x,
       {x_text,
        static_cast<std::size_t>(PutMarkedNumber(x_text, v.first, x_mark) - x_text)}},
      {r.y,
       {y_text,
        static_cast<std::size_t>(
            PutMarkedNumber(y_text, v.second, mark_of(r.y.mark, r.x.mark)) - y_text)}},
      {}};
  int count = 2;
  if (v.height && r.height) {
    const DecimalMark h_mark = mark_of(r.height->mark, x_mark);
    replaced[count++] = {
        *r.height,
        {h_text,
         static_cast<std::size_t>(PutMarkedNumber(h_text, *v.height, h_mark) - h_text)}};
  }
  const std::string_view body = line.substr(0, line.size() - r.end_size);
  AppendReplaced(lines, body, replaced, replaced + count);
  AppendExtra(lines, v, x_mark, style.separator);
  lines.append(line.substr(body.size()));
}

std::string ColumnHeaderLine(const ColumnHeader& header, std::string_view x_name,
                             std::string_view y_name,
                             const std::vector<std::string>& extra,
                             const RecordStyle& style) {
  std::string line;
  Replacement replaced[2] = {{header.x, x_name}, {header.y, y_name}};
  const std::string_view text = header.text;
  const std::string_view body = text.substr(0, text.size() - header.end_size);
  AppendReplaced(line, body, replaced, replaced + 2);
  for (const std::string& name : extra) line.append(1, style.separator).append(name);
  line.append(text.substr(body.size()));
  return line;
}

void WriteOutputRecord(OutputFile& file, double first, double second) {
  char line[2 * kNumberRoom + 1];
  const char* end = PutRecord(line, first, second);
  file.WriteLine(std::string_view(line, static_cast<std::size_t>(end - line)));
}

}  // namespace norvex
