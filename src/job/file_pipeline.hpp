// The frame every run of the job shares: open the input, prepare the output
// beside it with its header (every check of the output, the same file as
// the input included, comes before a byte of the input is read), read the
// input in pieces of whole lines, parse and convert the pieces on all the
// job's workers, write their records in point order while the later pieces
// are converted, and last put the output in place.
//
// What a failing point does depends on the job, and is a value here: the
// window's job (kMaxPoints at most) reads its whole input before any point
// can fail or a record is written, as it always did, so that a fault of the
// reading, wherever it lies, comes first, then a point's failure or a
// failing write; without the limit (norvex-cli --sin-limite) the records go
// out piece by piece and the first fault met in the file ends the job at
// once, after the records before it have gone out (or their write failed).
//
// Arithmetic faults are caught per point by the IEEE flags of invalid
// operation, division by zero and overflow, and by the results themselves.
// The flags are cleared at the start of each piece's conversion (and of each
// run of points the classical series take at once): any flag raised ends the
// job, so none is ever left over from an earlier point.
#pragma once

#include <array>
#include <cfenv>
#include <cmath>
#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "files/number_text.hpp"
#include "files/output_file.hpp"
#include "files/point_table.hpp"
#include "job/conversion_job.hpp"
#include "job/job_view.hpp"
#include "job/workers.hpp"
#include "texts/input_texts.hpp"
#include "texts/job_failure.hpp"
#include "texts/messages.hpp"

namespace norvex {

// A coordinate of a point that is no position: which one, and its value as
// the file shows it (the input as read, a result as it would be written);
// or a packed angle whose minutes or seconds pass 59.
struct OutsideDomain {
  text::Coordinate which;
  double value;
  bool not_packed = false;
};
using DomainCheck = std::optional<OutsideDomain>;

// The two results of a point, as the output writes them, and whether they
// are a position; its converted height and the values appended to its
// record (as cut).
struct Result {
  OutputNumber first;
  OutputNumber second;
  DomainCheck outside;
  std::optional<OutputNumber> height = std::nullopt;
  std::array<OutputNumber, 4> extra = {};
  int extra_count = 0;
};

// A point's input that is no position ends the job, named by its number and
// line.
inline void RequireInDomain(const DomainCheck& outside, const InputRecord& r) {
  if (!outside) return;
  if (outside->not_packed)
    throw JobFailure(text::NotAPackedAngle(r.point, r.line, outside->value));
  throw JobFailure(text::OutOfDomain(r.point, r.line, outside->which, outside->value));
}

// The names the output gives its two results: in the header line of the
// window's format, joined by a comma, or in place of the names of x and y in
// a column file's header.
struct OutputNames {
  std::string first;
  std::string second;
  std::vector<std::string> extra = {};  // of the values appended to each record
};

// When a point's failure ends the job.
enum class PointFailures {
  AfterTheInputIsRead,  // the window's job: the whole input is read first
  AtOnce,               // without the limit: records have gone out already
};

// Bytes of the input a worker takes at a time: a piece of a few hundred
// points of the series (a fraction of a millisecond), fewer points for the
// runs that ask PROJ for every point.
inline constexpr std::size_t kPieceBytes = std::size_t{32} << 10;
inline constexpr std::size_t kCostlyPieceBytes = std::size_t{4} << 10;

// Lines the window's job reads at a time from an input that may wait.
inline constexpr long kLimitedBlockLines = 2048;

// One run's file conversion: the job, the names of its results, the zone the
// results are in (for their domain failures; none for geographic results),
// the workers that convert its points, and the bytes of a piece.
struct FileConversion {
  const ConversionJob& job;
  OutputNames names;
  std::optional<std::string_view> result_zone;
  int workers = JobWorkers();
  std::size_t piece_bytes = kPieceBytes;
};

// A run's conversion of its points one at a time: `point(block, r, worker)`
// checks a point's input (RequireInDomain) and gives its Result, or throws;
// `worker` is the worker that converts it (job/workers.hpp).
template <typename Point>
struct PointByPoint {
  Point point;
};

// The classical series' runs, which take a run of points of one zone at a
// time through the std::span operations of geodesy/transverse_mercator.hpp,
// each point's bits and flags those of the one-point call.  `parts` gives,
// for a point: Check (its input's domain), Input (what the series take),
// Series of one input or of a span of them, and Finish (its Result from the
// series' output, `worker` converting it).  A point is what
//   RequireInDomain(Check(r), r), Finish(block, r, Series(Input(r)), worker)
// makes of it, alone or in a run.
template <typename Parts>
struct Batched {
  Parts parts;
};

namespace pipeline {

constexpr int kFaultFlags = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;

// A point's Result, checked and written (or the line without a point
// copied): what every conversion ends with.
using FinishPoint = std::function<void(const RecordBlock& block, const InputRecord& r,
                                       const Result* result, std::string& records)>;

// Converts the records of `block` into `records`, in order; throws at the
// first point that fails, the records before it appended.
using ConvertPiece =
    std::function<void(const RecordBlock& block, std::string& records, int worker)>;

// The workers' pieces of the input, parsed, numbered, converted with
// `convert` and written to `out` in file order, under `failures`; returns
// the number of points.  The window's job holds its records and writes them
// once the whole input is read (its caller commits the output).
long RunPieces(PointReader& reader, OutputFile& out, bool output_is_stdout,
               PointFailures failures, int workers, std::size_t piece_bytes,
               long block_lines, const ConvertPiece& convert);

template <typename Point>
void ConvertRecords(const PointByPoint<Point>& conversion, const RecordBlock& block,
                    std::string& records, int worker, const FinishPoint& finish) {
  for (const InputRecord& r : block.records) {
    if (r.point == 0) {
      finish(block, r, nullptr, records);
      continue;
    }
    const Result result = conversion.point(block, r, worker);
    finish(block, r, &result, records);
  }
}

template <typename Parts>
void ConvertRecords(const Batched<Parts>& conversion, const RecordBlock& block,
                    std::string& records, int worker, const FinishPoint& finish) {
  const Parts& parts = conversion.parts;
  using In = typename Parts::In;
  using Out = typename Parts::Out;
  constexpr std::size_t kRun = 64;
  std::array<In, kRun> in;
  std::array<Out, kRun> out;
  const std::span<const InputRecord> rows = block.records;
  const auto alone = [&](const InputRecord& r) {
    if (r.point == 0) {
      finish(block, r, nullptr, records);
      return;
    }
    RequireInDomain(parts.Check(r), r);
    const Result result = parts.Finish(block, r, parts.Series(parts.Input(r)), worker);
    finish(block, r, &result, records);
  };
  for (std::size_t i = 0; i < rows.size();) {
    // A run of points that pass the domain check, and the lines without a
    // point between them; a point refused ends the run, and is told alone.
    std::feclearexcept(FE_ALL_EXCEPT);
    std::size_t end = i;
    std::size_t n = 0;
    bool refused = false;
    for (; end < rows.size() && n < kRun; ++end) {
      if (rows[end].point == 0) continue;
      if (parts.Check(rows[end])) {
        refused = true;
        break;
      }
      in[n++] = parts.Input(rows[end]);
    }
    parts.Series(std::span<const In>(in.data(), n), std::span<Out>(out.data(), n));
    if (std::fetestexcept(kFaultFlags) != 0) {
      // The run raised a fault: taken again point by point, the first point
      // that raises it is told, as it would have been alone.
      std::feclearexcept(FE_ALL_EXCEPT);
      for (std::size_t t = i; t < end; ++t) alone(rows[t]);
    } else {
      std::size_t k = 0;
      for (std::size_t t = i; t < end; ++t) {
        if (rows[t].point == 0) {
          finish(block, rows[t], nullptr, records);
          continue;
        }
        const Result result = parts.Finish(block, rows[t], out[k++], worker);
        finish(block, rows[t], &result, records);
      }
    }
    if (refused) alone(rows[end++]);  // throws its failure
    i = end;
  }
}

}  // namespace pipeline

// Runs the file conversion of `conversion` (PointByPoint or Batched).
// `written` counts the lines the standard output took, for a failure there,
// where they stay.  The notice of a header that reads as a point goes to
// `view`.  Returns the number of points converted.
template <typename Conversion>
long ConvertFile(const FileConversion& conversion, const Conversion& convert,
                 WrittenLines& written, JobView& view) {
  const ConversionJob& job = conversion.job;
  const PointFailures failures =
      job.request.unlimited ? PointFailures::AtOnce : PointFailures::AfterTheInputIsRead;
  const InputFile input = job.request.input_is_stdin ? InputFile::StandardInput()
                                                     : InputFile(job.request.input_file);
  OutputFile out;
  if (job.request.output_is_stdout) {
    out.OpenStandardOutput(input.identity(), written);
  } else {
    out.Open(job.request.output_file, input.identity());
  }
  const InputLayout layout{.columns = job.request.columns, .front = job.request.front};
  PointReader reader(
      input, layout,
      job.request.unlimited ? std::nullopt : std::optional<long>(kMaxPoints));
  const RecordStyle style{.columns = job.request.columns.has_value(),
                          .mark = reader.separator() == FieldSeparator::Semicolon
                                      ? DecimalMark::Comma
                                      : DecimalMark::Period,
                          .separator = SeparatorChar(reader.separator())};
  const OutputNames& names = conversion.names;
  if (!job.request.columns) {
    std::string header = names.first + "," + names.second;
    for (const std::string& name : names.extra) header += "," + name;
    out.WriteLine(header);
  } else if (reader.column_header()) {
    out.WriteLines(ColumnHeaderLine(*reader.column_header(), names.first, names.second,
                                    names.extra, style));
  }
  if (reader.header_notice())
    view.ShowMessage(MessageKind::Notice, *reader.header_notice());

  const pipeline::FinishPoint finish = [&](const RecordBlock& block, const InputRecord& r,
                                           const Result* result, std::string& records) {
    if (result == nullptr) {  // a line copied as it is
      AppendRecord(records, block, r, {}, style);
      return;
    }
    bool finite = std::isfinite(result->first.value) &&
                  std::isfinite(result->second.value) &&
                  (!result->height || std::isfinite(result->height->value));
    for (int i = 0; i < result->extra_count; ++i)
      finite = finite && std::isfinite(result->extra[static_cast<std::size_t>(i)].value);
    if (std::fetestexcept(pipeline::kFaultFlags) != 0 || !finite) {
      throw JobFailure(text::ArithmeticFault(r.point, r.line));
    }
    if (result->outside) {
      throw JobFailure(text::ResultOutOfDomain(r.point, r.line, conversion.result_zone,
                                               result->outside->which,
                                               result->outside->value));
    }
    AppendRecord(records, block, r,
                 {.first = result->first,
                  .second = result->second,
                  .height = result->height,
                  .extra = result->extra,
                  .extra_count = result->extra_count},
                 style);
  };
  const long points = pipeline::RunPieces(
      reader, out, job.request.output_is_stdout, failures, conversion.workers,
      conversion.piece_bytes,
      job.request.unlimited ? PointReader::kBlockLines : kLimitedBlockLines,
      [&](const RecordBlock& block, std::string& records, int worker) {
        pipeline::ConvertRecords(convert, block, records, worker, finish);
      });
  out.Commit();
  return points;
}

}  // namespace norvex
