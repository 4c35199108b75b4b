// The output coordinate file: a header line, then one record per point, every
// line ended by CR LF.
//
// The records go to a new temporary file in the output file's folder; only
// after the last one is it flushed, synced and renamed onto the output name,
// so a failed job never leaves a truncated result, and an existing file is
// replaced whole or not at all.  A replaced file keeps its permissions; a
// name that is a symbolic link replaces the file it points to.  Records are
// handed to the file one by one as the points are converted, gathered in a
// buffer of 64 KiB at most on their way.  While the temporary file exists,
// SIGINT, SIGTERM and SIGHUP remove it before they end the program, and a
// file-size limit is an ordinary write failure.  Every failure names its
// cause after the file name.
#pragma once

#include <string>
#include <string_view>

namespace norvex {

class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  // Removes the temporary file unless Commit() has replaced the output.
  ~OutputFile();

  // Creates the temporary file for `file_name`.  Throws JobFailure when the
  // output cannot be created or replaced.
  void Open(const std::string& file_name);
  void WriteLine(std::string_view line);  // the line and CR LF
  // Flushes, syncs, closes and renames onto the output name.
  void Commit();

 private:
  void Flush();
  void Discard() noexcept;
  // Removes the temporary file and throws the failure with its cause.
  [[noreturn]] void Fail(const std::string& cause);

  std::string name_;    // as the job holds it, for messages
  std::string target_;  // the file finally replaced
  std::string temp_;
  int fd_ = -1;
  std::string buffer_;
};

// Opens `file` for `file_name` and writes the header line of the mode.
void OpenOutputFile(OutputFile& file, const std::string& file_name,
                    std::string_view header);

// The record of one point: first, a comma, second (NumberText of each),
// CR LF.
void WriteOutputRecord(OutputFile& file, double first, double second);

}  // namespace norvex
