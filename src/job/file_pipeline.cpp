#include "job/file_pipeline.hpp"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <new>

namespace norvex::pipeline {

namespace {

// Bytes that one core writes apart from what another writes: two pieces'
// records and lines, filled at once on two cores, never share a cache line.
inline constexpr std::size_t kCacheLine = 64;

// One piece on its way: read, parsed, numbered, converted, written.
struct alignas(kCacheLine) Slot {
  InputPiece piece;
  alignas(kCacheLine) ParsedPiece parsed;
  alignas(kCacheLine) std::string records;  // the records of its points, in order
  std::exception_ptr failure;               // the conversion's: a point that failed
  alignas(kCacheLine) std::exception_ptr unparsed;  // what stopped its parse
  bool parsed_done = false;  // under the numbering lock
  bool converted = false;    // under the workers' lock
  std::size_t index = 0;
};

// The pieces in flight, read ahead of the one written, and how they pass
// from worker to worker.  The thread that runs the job reads the input,
// hands each piece to be parsed, and writes the pieces in order as they are
// converted; a worker that has parsed a piece numbers every piece whose turn
// has come (PointReader::Number, in file order) and hands it to be
// converted.
class Pieces {
 public:
  Pieces(PointReader& reader, const ConvertPiece& convert, std::size_t capacity)
      : reader_(reader), convert_(convert), ring_(capacity) {}

  std::size_t capacity() const { return ring_.size(); }
  bool numbering_stopped() const { return stopped_.load(std::memory_order_relaxed); }

  // A slot for the next piece, from those written before.
  std::unique_ptr<Slot> Take() {
    if (free_.empty()) return std::make_unique<Slot>();
    std::unique_ptr<Slot> slot = std::move(free_.back());
    free_.pop_back();
    return slot;
  }
  void Give(std::unique_ptr<Slot> slot) {
    slot->piece = {};  // its bytes may be read into again
    slot->parsed.block.keep.reset();
    free_.push_back(std::move(slot));
  }

  // Puts the read piece of `slot` in line, at `index`, and has it parsed.
  Slot* Push(std::unique_ptr<Slot> slot, std::size_t index, Workers& workers) {
    Slot* s = slot.get();
    s->index = index;
    s->records.clear();
    s->parsed_done = false;
    s->converted = false;
    s->failure = nullptr;
    s->unparsed = nullptr;
    {
      const std::lock_guard lock(numbering_);
      ring_[index % ring_.size()] = std::move(slot);
      pushed_ = index + 1;
    }
    workers.Submit([this, s, &workers](int) { Parse(*s, workers); });
    return s;
  }

  // The slot of the piece at `index`, once written: back to the free ones.
  std::unique_ptr<Slot> Release(std::size_t index) {
    const std::lock_guard lock(numbering_);
    return std::move(ring_[index % ring_.size()]);
  }

  Slot& At(std::size_t index) { return *ring_[index % ring_.size()]; }

 private:
  void Parse(Slot& s, Workers& workers) {
    try {
      reader_.Parse(s.piece, s.parsed);
    } catch (...) {
      s.unparsed = std::current_exception();
    }
    const std::lock_guard lock(numbering_);
    s.parsed_done = true;
    while (numbered_ < pushed_ && ring_[numbered_ % ring_.size()]->parsed_done) {
      Number(*ring_[numbered_ % ring_.size()], workers);
      ++numbered_;
    }
  }

  // The piece's turn: numbered, and converted unless nothing of it is to be.
  void Number(Slot& s, Workers& workers) {
    bool convert = false;
    try {
      if (stopped_.load(std::memory_order_relaxed)) {
        s.parsed.block.records.clear();
      } else if (s.unparsed) {
        s.parsed.block.records.clear();
        s.parsed.fault = s.unparsed;
      } else {
        reader_.Number(s.parsed);
      }
      if (s.parsed.fault) stopped_.store(true, std::memory_order_relaxed);
      convert = !s.parsed.block.records.empty() && s.index < first_failed_.load();
      if (convert)
        workers.Submit([this, &s, &workers](int worker) { Convert(s, worker, workers); });
    } catch (...) {  // memory running out on the way
      s.parsed.block.records.clear();
      s.parsed.fault = std::current_exception();
      stopped_.store(true, std::memory_order_relaxed);
      convert = false;
    }
    if (!convert) workers.Finish([&s] { s.converted = true; });
  }

  void Convert(Slot& s, int worker, Workers& workers) {
    s.records.clear();
    // A piece after a point that failed is not converted: the job ends there.
    if (s.index < first_failed_.load()) {
      std::feclearexcept(FE_ALL_EXCEPT);
      try {
        convert_(s.parsed.block, s.records, worker);
      } catch (...) {
        s.failure = std::current_exception();
        std::size_t seen = first_failed_.load();
        while (s.index < seen && !first_failed_.compare_exchange_weak(seen, s.index)) {
        }
      }
    }
    workers.Finish([&s] { s.converted = true; });
  }

  PointReader& reader_;
  const ConvertPiece& convert_;
  std::mutex numbering_;
  std::vector<std::unique_ptr<Slot>> ring_;  // the pieces [written, pushed_)
  std::size_t pushed_ = 0;
  std::size_t numbered_ = 0;
  std::atomic<bool> stopped_{false};  // a piece's fault ends the input
  std::atomic<std::size_t> first_failed_{static_cast<std::size_t>(-1)};
  std::vector<std::unique_ptr<Slot>> free_;  // the job's thread's own
};

}  // namespace

long RunPieces(PointReader& reader, OutputFile& out, bool output_is_stdout,
               PointFailures failures, int workers, std::size_t piece_bytes,
               long block_lines, const ConvertPiece& convert) {
  const bool at_once = failures == PointFailures::AtOnce;
  // Enough pieces in flight that no worker waits while one is written.
  Pieces pieces(reader, convert, static_cast<std::size_t>(3 * std::max(workers, 1) + 2));
  Workers crew(workers);  // ended first: its tasks use the pieces
  std::size_t pushed = 0;
  std::size_t written = 0;
  bool input_done = false;
  std::exception_ptr read_fault;     // after the pieces read before it
  std::exception_ptr point_failure;  // the window's job's, told at the end
  std::string held;                  // the window's job's records
  for (;;) {
    // Reading ahead: a regular file at will; an input that may wait only as
    // far as its block goes, so that a failure never waits for a writer
    // that may send nothing more.
    while (!input_done && !pieces.numbering_stopped() &&
           pushed - written < pieces.capacity() &&
           (pushed == written || reader.Buffered())) {
      std::unique_ptr<Slot> slot = pieces.Take();
      try {
        if (!reader.NextPiece(slot->piece, piece_bytes, block_lines)) {
          input_done = true;
          break;
        }
      } catch (...) {
        read_fault = std::current_exception();
        input_done = true;
        break;
      }
      input_done = slot->piece.last;
      pieces.Push(std::move(slot), pushed++, crew);
    }
    if (written == pushed) break;
    Slot& front = pieces.At(written);
    crew.WaitUntil([&front] { return front.converted; });
    if (at_once) {
      out.WriteLines(front.records);
      if (front.failure || front.parsed.fault) {
        out.Flush();
        std::rethrow_exception(front.failure ? front.failure : front.parsed.fault);
      }
    } else {
      // A fault of the file comes first, wherever it lies.
      if (front.parsed.fault) std::rethrow_exception(front.parsed.fault);
      if (!point_failure) {
        held += front.records;
        point_failure = front.failure;
      }
    }
    pieces.Give(pieces.Release(written++));
  }
  if (read_fault) {
    if (at_once) out.Flush();
    std::rethrow_exception(read_fault);
  }
  if (point_failure) {
    // A file that fails is left as it was: its records need not be written.
    // The standard output gets the records before the point, as far as it
    // takes them (the failure's second line says how far that is); the
    // point's failure is the one told.
    if (output_is_stdout) out.WriteLinesAsFarAsTaken(held);
    std::rethrow_exception(point_failure);
  }
  out.WriteLines(held);
  return reader.points();
}

}  // namespace norvex::pipeline
