// The main window as the conversion job sees it: messages over Form1, focus
// moves to its zone lists or to the window, and the report in Text2.
#pragma once

#include "job/job_view.hpp"

class QComboBox;
class QWidget;

namespace norvex {

class ReportBox;

class WindowJobView : public JobView {
 public:
  WindowJobView(QWidget* window, QComboBox* input_zone, QComboBox* output_zone,
                ReportBox* report);

  void ShowMessage(MessageKind kind, const std::string& text) override;
  // A zone list that the mode hides cannot take the focus; the window itself
  // takes it then, as after the format warnings.
  void MoveFocus(FocusTarget target) override;
  void ClearReport() override;
  void SetReport(const std::string& line) override;
  void AppendReport(const std::string& line) override;

 private:
  // The job holds the event loop; the box is painted at once, so the report
  // grows line by line.  User input waits (and is dropped by the window).
  void ShowReportNow();

  QWidget* window_;
  QComboBox* input_zone_;
  QComboBox* output_zone_;
  ReportBox* report_;
};

}  // namespace norvex
