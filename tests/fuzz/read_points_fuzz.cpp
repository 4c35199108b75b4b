// libFuzzer target for the input reader: any bytes either read as a table of
// points or fail with a JobFailure naming what is wrong.  Anything else that
// escapes (another exception, a crash, a sanitizer report) is a fault.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "files/point_table.hpp"
#include "job/job_failure.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  try {
    const auto table = norvex::ReadPointTable(in, "fuzz");
    // What is read is a table the job can convert: a count in range and
    // finite numbers, on lines after the header, in file order.
    if (table->count < 0 || table->count > norvex::kMaxPoints) std::abort();
    long previous_line = 1;
    for (int r = 0; r < table->count; ++r) {
      if (!std::isfinite(table->rows[r][0]) || !std::isfinite(table->rows[r][1])) {
        std::abort();
      }
      if (table->lines[r] < previous_line || table->lines[r] < 2) std::abort();
      previous_line = table->lines[r];
    }
  } catch (const norvex::JobFailure& failure) {
    // Every failure carries a text for the user.
    if (std::string(failure.what()).empty()) std::abort();
  }
  return 0;
}
