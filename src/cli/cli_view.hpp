// The job's view on a terminal: report lines on the stream it is given
// (stdout, or stderr when stdout holds the records) as the job writes them,
// warnings and failures on stderr.
#pragma once

#include <cstdio>

#include "job/job_view.hpp"

namespace norvex {

class CliView : public JobView {
 public:
  // The report goes to `report` (stdout, or stderr when stdout holds the
  // records).
  explicit CliView(std::FILE* report) : report_(report) {}
  void ShowMessage(MessageKind kind, const std::string& text) override;
  void MoveFocus(FocusTarget) override {}
  void ClearReport() override {}
  void SetReport(const std::string& line) override;
  void AppendReport(const std::string& line) override;

 private:
  std::FILE* report_;
};

}  // namespace norvex
