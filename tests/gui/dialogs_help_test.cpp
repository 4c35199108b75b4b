// The open and save dialogs of "Buscar" and "Guardar como", and the help
// page of "?".

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QUrl>

#include "app/help.hpp"
#include "form1_fixture.hpp"

namespace norvex::gui_testing {
namespace {

struct DialogCase {
  const char* name;
  const char* button;
  const char* box;
  FileDialogRequest::Kind kind;
  const char* dialog;
  const char* title;
};

void PrintTo(const DialogCase& c, std::ostream* os) { *os << c.name; }

const DialogCase kDialogs[] = {
    {"Open", "Command3", "Text1", FileDialogRequest::Kind::Open, "CommonDialog1",
     "Abrir fichero"},
    {"Save", "Command4", "Text3", FileDialogRequest::Kind::Save, "CommonDialog2",
     "Guardar fichero como"},
};

class FileDialogTest : public Form1Test,
                       public ::testing::WithParamInterface<DialogCase> {};

// A cancelled dialog gives back the name it held before: none the first
// time, even over a name typed by hand, and the last chosen one later.
TEST_P(FileDialogTest, CancelPutsBackTheDialogsPreviousName) {
  const DialogCase& c = GetParam();
  QStringList answers{QString(), QStringLiteral("/datos/puntos uno.txt"), QString()};
  std::vector<FileDialogRequest> asked;
  form->SetFileDialog([&](QWidget* parent, const FileDialogRequest& request) {
    EXPECT_EQ(parent, form.get());
    asked.push_back(request);
    return answers.takeFirst();
  });

  TypeText(c.box, QStringLiteral("escrito a mano.txt"));
  Click(c.button);
  EXPECT_EQ(W<QLineEdit>(c.box)->text(), QString());

  Click(c.button);
  EXPECT_EQ(W<QLineEdit>(c.box)->text(), QStringLiteral("/datos/puntos uno.txt"));

  TypeText(c.box, QStringLiteral("otro.txt"));
  Click(c.button);
  EXPECT_EQ(W<QLineEdit>(c.box)->text(), QStringLiteral("/datos/puntos uno.txt"));

  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[0].previous, QString());
  EXPECT_EQ(asked[2].previous, QStringLiteral("/datos/puntos uno.txt"));
  for (const FileDialogRequest& r : asked) {
    EXPECT_EQ(r.kind, c.kind);
    EXPECT_EQ(r.object_name, QLatin1String(c.dialog));
    EXPECT_EQ(r.title, QString::fromUtf8(c.title));
  }
}

// The real dialog: its title and the two choices of its filter as shown,
// then a chosen file, then a cancel.
TEST_P(FileDialogTest, TheRealDialogShowsItsTitleAndFilterAndReturnsTheChoice) {
  const DialogCase& c = GetParam();
  // An existing file to open, a new one to save.
  const bool open = c.kind == FileDialogRequest::Kind::Open;
  const QString chosen = Path(open ? "puntos.txt" : "resultado.txt");
  if (open) {
    ASSERT_TRUE(WriteBytes(chosen, "X,Y\r\n"));
  }

  struct Seen {
    QString name, title;
    QStringList choices;
    QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen;
  };
  std::vector<Seen> seen;
  bool accept = true;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr || !dialog->isVisible() || dialog->property("seen").toBool())
      return;
    dialog->setProperty("seen", true);
    Seen s{dialog->objectName(), dialog->windowTitle(), {}, dialog->acceptMode()};
    if (auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))) {
      for (int i = 0; i < types->count(); ++i) s.choices << types->itemText(i);
    }
    seen.push_back(s);
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (accept && name != nullptr) {
      name->setText(chosen);
      QTest::keyClick(name, Qt::Key_Return);
    } else {
      dialog->reject();
    }
  });
  poll.start(10);

  Click(c.button);
  EXPECT_EQ(W<QLineEdit>(c.box)->text(), chosen);
  accept = false;
  TypeText(c.box, QStringLiteral("a mano.txt"));
  Click(c.button);
  EXPECT_EQ(W<QLineEdit>(c.box)->text(), chosen);

  ASSERT_EQ(seen.size(), 2u);
  for (const Seen& s : seen) {
    EXPECT_EQ(s.name, QLatin1String(c.dialog));
    EXPECT_EQ(s.title, QString::fromUtf8(c.title));
    EXPECT_EQ(s.choices, (QStringList{QStringLiteral("Ficheros de texto(*.txt)"),
                                      QStringLiteral("Todos los archivos(*.*)")}));
    EXPECT_EQ(s.mode, open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
  }
}

INSTANTIATE_TEST_SUITE_P(Dialogs, FileDialogTest, ::testing::ValuesIn(kDialogs),
                         [](const ::testing::TestParamInfo<DialogCase>& info) {
                           return info.param.name;
                         });

// "?" hands the page to the desktop as one file URL: blanks and shell
// characters in its folder reach the viewer as they are.
TEST_F(Form1Test, HelpOpensThePageBesideTheProgramOrInItsShareFolder) {
  struct Layout {
    const char* program_dir;
    const char* page;
  };
  const Layout layouts[] = {
      {"carpeta con blancos; $(echo x) & 'y'",
       "carpeta con blancos; $(echo x) & 'y'/norvex.html"},
      {"prefijo/bin", "prefijo/share/norvex/norvex.html"},
  };
  for (const Layout& l : layouts) {
    SCOPED_TRACE(l.program_dir);
    const QString page = Path(l.page);
    ASSERT_TRUE(QDir().mkpath(Path(l.program_dir)));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(page).path()));
    ASSERT_TRUE(WriteBytes(page, "<html></html>"));
    QList<QUrl> opened;
    form->SetHelp(Path(l.program_dir), [&](const QUrl& url) {
      opened << url;
      return true;
    });
    MessageCloser user;
    Click("Command5");
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened[0].isLocalFile());
    EXPECT_EQ(opened[0].toLocalFile(), QFileInfo(page).absoluteFilePath());
    EXPECT_TRUE(user.seen.empty());
  }
}

TEST_F(Form1Test, HelpWarnsWhenThePageIsMissingOrNoViewerOpensIt) {
  int calls = 0;
  form->SetHelp(Path("vacia"), [&](const QUrl&) { return ++calls, true; });
  {
    MessageCloser user;
    Click("Command5");
    ASSERT_EQ(user.seen.size(), 1u);
    EXPECT_EQ(
        user.seen[0].text,
        QStringLiteral("No se encuentra el fichero de ayuda norvex.html junto al "
                       "programa ni en su carpeta de instalación. Vuelva a instalar "
                       "NORVEX."));
    EXPECT_EQ(user.seen[0].icon, QMessageBox::Warning);
    EXPECT_EQ(user.seen[0].title, QStringLiteral("norvex"));
    EXPECT_EQ(user.seen[0].button_count, 1);
    EXPECT_EQ(calls, 0);
  }

  ASSERT_TRUE(WriteBytes(Path("norvex.html"), "<html></html>"));
  form->SetHelp(dir.path(), [&](const QUrl&) { return ++calls, false; });
  MessageCloser user;
  Click("Command5");
  EXPECT_EQ(calls, 1);
  ASSERT_EQ(user.seen.size(), 1u);
  EXPECT_EQ(user.seen[0].text,
            QStringLiteral("No se ha podido abrir la ayuda con el visor del escritorio. "
                           "Ábrala con un navegador: ") +
                QFileInfo(Path("norvex.html")).absoluteFilePath());
  EXPECT_EQ(user.seen[0].icon, QMessageBox::Warning);
}

TEST(HelpPage, TheBuildPutsThePageBesideTheProgram) {
  const QString page = FindHelpFile(QStringLiteral(NORVEX_PROGRAM_DIR));
  ASSERT_FALSE(page.isEmpty());
  const QByteArray html = ReadBytes(page);
  EXPECT_TRUE(html.contains("lang=\"es\""));
  EXPECT_TRUE(html.contains("Calculo Finalizado"));
}

}  // namespace
}  // namespace norvex::gui_testing
