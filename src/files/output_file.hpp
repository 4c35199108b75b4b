// The output coordinate file: a header line, then one record per point, every
// line ended by CR LF.
//
// The records go to a new temporary file beside the output file; only when
// the last one is written is it flushed, synced and renamed onto the output
// name, so a failed job never leaves a truncated result and an existing file
// is replaced whole or not at all.
#pragma once

#include <string>
#include <string_view>

namespace norvex {

class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  // Removes the temporary file unless Commit() succeeded.
  ~OutputFile();

  void Write(std::string_view text);
  // Flushes, syncs, closes and renames onto the output name.
  void Commit();
  // Closes and removes the temporary file; the output name is untouched.
  void Discard() noexcept;

 private:
  friend OutputFile OpenOutputFileImpl(const std::string&, std::string_view);
  void Flush();
  std::string target_;    // the file finally replaced (a link's target)
  std::string temp_;      // the temporary beside it
  int fd_ = -1;
  std::string buffer_;
  std::string shown_name_;  // the name as the job holds it, for messages
};

// Creates the temporary output and writes `header` and CR LF.  Throws
// JobFailure "No se puede crear el fichero de salida" when the output cannot
// be created or replaced.
void OpenOutputFile(OutputFile& file, const std::string& file_name,
                    std::string_view header);

// first, a comma, second, CR LF.
void WriteOutputRecord(OutputFile& file, double first, double second);

// Shortest text that reads back to the same double, fixed notation; a
// negative zero is "0".
std::string NumberText(double v);

}  // namespace norvex
