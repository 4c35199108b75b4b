// A fresh main window per test, shown and active, as the splash opens it.
#pragma once

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <memory>

#include "app/form1.hpp"
#include "app/report_box.hpp"
#include "gui_support.hpp"

namespace norvex::gui_testing {

class Form1Test : public ::testing::Test {
 protected:
  void SetUp() override {
    form = std::make_unique<Form1>();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    ASSERT_TRUE(dir.isValid());
  }

  template <typename T = QWidget>
  T* W(const char* name) const {
    T* w = form->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << "no control " << name;
    return w;
  }

  // An option button takes clicks on its circle and caption only.
  void Click(const char* name) {
    QWidget* w = W(name);
    const QPoint at =
        qobject_cast<QRadioButton*>(w) ? QPoint(7, w->height() / 2) : QPoint();
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, at);
  }

  void TypeText(const char* name, const QString& text) {
    TypeInto(W<QLineEdit>(name), text);
  }

  void TypeZone(const char* name, const QString& text) {
    TypeInto(W<QComboBox>(name)->lineEdit(), text);
  }

  ReportBox* Report() const { return W<ReportBox>("Text2"); }

  QString Path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }

  std::unique_ptr<Form1> form;
  QTemporaryDir dir;
};

}  // namespace norvex::gui_testing
