// Text2, the results box: read-only for the user, several lines, a vertical
// scroll bar; its cursor and border show when it has the focus.  The report's lines are
// separated by CR LF; the box keeps that text exactly, since a text document would turn
// the separators into paragraphs, and shows it one line per paragraph.
#pragma once

#include <QPlainTextEdit>
#include <QString>

namespace norvex {

class ReportBox : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit ReportBox(QWidget* parent = nullptr);

  // The report as the job wrote it, lines joined by CR LF.
  const QString& report() const { return report_; }

  void ClearReport();
  void SetReport(const QString& line);
  void AppendReport(const QString& line);

 protected:
  bool event(QEvent* event) override;

 private:
  QString report_;
};

}  // namespace norvex
