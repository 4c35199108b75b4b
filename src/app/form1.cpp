#include "app/form1.hpp"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMargins>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShortcut>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <string>
#include <system_error>

#include "app/captions.hpp"
#include "app/file_name_box.hpp"
#include "app/fonts.hpp"
#include "app/form1_style.hpp"
#include "app/job_input_blocker.hpp"
#include "app/message_box.hpp"
#include "app/pictures.hpp"
#include "app/report_box.hpp"
#include "app/text_filter.hpp"
#include "app/twips.hpp"
#include "app/widget_helpers.hpp"
#include "app/window_view.hpp"
#include "app/zone_list.hpp"

namespace norvex {

namespace {

// The classic colour of the active window's border.
constexpr QColor kActiveBorder(212, 208, 200);

// A label's caption names its control for a screen reader, without the
// colon.
void LabelFor(QLabel* label, QWidget* control) {
  label->setBuddy(control);
  QString name = label->text();
  if (name.endsWith(u':')) name.chop(1);
  control->setAccessibleName(name);
}

// A name made of blanks alone names no file: the job warns as for an empty
// box.  Any other name goes to the job as typed, in the encoding of the file
// system; a relative one after the current folder, the one it is looked for
// in, so that every message and the report name the file the user could not
// see (started from the desktop's menu, the program's folder is the home
// folder).  Nothing is taken out of the name: "a/../b" is not "b" when a is
// a link, and the kernel opens the joined name exactly as it would the
// relative one.  Where the current folder cannot be named (it was removed),
// the name stays as typed, and the job says that it cannot open it.
std::string FileName(const QLineEdit* box) {
  const QString name = box->text();
  if (name.trimmed().isEmpty()) return std::string();
  const std::string file = QFile::encodeName(name).toStdString();
  if (file.front() == '/') return file;
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::current_path(error);
  if (error) return file;
  return (folder / file).native();
}

// The area a frame on `screen` must stay in.  At a fractional scale Qt gives
// the frame in logical pixels, each of its sides rounded from the device's on
// its own, so the frame it reports may fall short of the real one by a device
// pixel at any edge: one logical pixel kept clear at each edge of the area
// keeps the real frame inside.
QRect PlacingArea(const QScreen* screen, const QWindow* window) {
  const QRect area = screen->availableGeometry();
  const qreal ratio = window->devicePixelRatio();
  if (ratio == std::floor(ratio)) return area;
  return area.marginsRemoved(QMargins(1, 1, 1, 1));
}

// One exclusive group of option buttons.  An explicit group, since Qt's
// implicit one (the buttons of one parent) also reaches into the frames.
// Tab enters the group on its chosen button, or on its first while none is
// chosen; Qt moves that stop to whichever button has the focus later on.
void MakeGroup(QWidget* owner, std::initializer_list<QRadioButton*> group) {
  auto* buttons = new QButtonGroup(owner);
  for (QRadioButton* b : group) buttons->addButton(b);
  bool any_chosen = false;
  for (QRadioButton* b : group) any_chosen = any_chosen || b->isChecked();
  for (QRadioButton* b : group) {
    const bool stop = b->isChecked() || (!any_chosen && b == *group.begin());
    b->setFocusPolicy(stop ? Qt::StrongFocus : Qt::ClickFocus);
  }
}

}  // namespace

// The one place that ties a mode button to its mode, and to what the mode
// uses.  The datum shifts have no row: the window does not offer them.
const Form1::ModeButton Form1::kModeButtons[] = {
    {.button = &Form1::Option2, .mode = ConversionMode::UtmToGeographic},
    {.button = &Form1::Option3, .mode = ConversionMode::GeographicToUtm},
    {.button = &Form1::Option4, .mode = ConversionMode::ZoneChange},
};

Form1::Form1(QWidget* parent)
    : QWidget(parent),
      showFileDialog_(ShowFileDialog),
      helpProgramDir_(QCoreApplication::applicationDirPath()),
      helpViewer_(QString::fromLatin1(kDesktopViewer)) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(Text(caption::kForm1));
  setWindowIcon(NorvexIcon());
  setFont(WindowFont());
  resize(TwipsSize(this, 5772, 7272));
  fixedPlace_ =
      QPoint(TwipsToPixels(3156, logicalDpiX()), TwipsToPixels(1044, logicalDpiY()));
  move(fixedPlace_);

  CreateControls();
  auto* style = new Form1Style;
  style->setParent(this);
  for (QWidget* w : {static_cast<QWidget*>(Frame1), static_cast<QWidget*>(Frame2)}) {
    w->setStyle(style);
  }
  for (QRadioButton* option : findChildren<QRadioButton*>()) option->setStyle(style);
  ConnectHandlers();
  SetTabOrder();
  MakeGroup(this, {Option2, Option3, Option4});
  MakeGroup(this, {Option6, Option7});
  MakeGroup(this, {Option1, Option5});
  view_ = std::make_unique<WindowJobView>(this, Combo1, Combo2, Text2);
  Form_Load();
  Text1->setFocus(Qt::OtherFocusReason);
}

Form1::~Form1() = default;

JobView& Form1::view() { return *view_; }

void Form1::SetFileDialog(FileDialogFunction show_dialog) {
  showFileDialog_ = std::move(show_dialog);
}

void Form1::SetHelp(const QString& program_dir, const QString& viewer) {
  helpProgramDir_ = program_dir;
  helpViewer_ = viewer;
}

void Form1::CreateControls() {
  label1 = Make<QLabel>(this, "label1");
  label1->setText(Text(caption::kLabel1));
  Place(label1, 100, 480, 2508, 252);

  Text1 = Make<FileNameBox>(this, "Text1");
  Place(Text1, 96, 768, 3996, 288);

  Command3 = Make<QPushButton>(this, "Command3");
  Command3->setText(Text(caption::kCommand3));
  Place(Command3, 4368, 720, 1308, 348);

  Label4 = Make<QLabel>(this, "Label4");
  Label4->setText(Text(caption::kLabel4));
  Place(Label4, 100, 1200, 2364, 252);

  Text3 = Make<FileNameBox>(this, "Text3");
  Place(Text3, 96, 1488, 3972, 288);

  Command4 = Make<QPushButton>(this, "Command4");
  Command4->setText(Text(caption::kCommand4));
  Place(Command4, 4368, 1440, 1308, 348);

  Label2 = Make<QLabel>(this, "Label2");
  Label2->setText(Text(caption::kLabel2));
  Place(Label2, 528, 1968, 1332, 252);

  Combo1 = Make<ZoneList>(this, "Combo1");
  Place(Combo1, 1872, 1920, 828, 288);

  Label3 = Make<QLabel>(this, "Label3");
  Label3->setText(Text(caption::kLabel3));
  Place(Label3, 3024, 1968, 1212, 252);

  Combo2 = Make<ZoneList>(this, "Combo2");
  Place(Combo2, 4224, 1920, 828, 288);

  // The three mode buttons lie on the window, the format buttons two in
  // each frame; each set is one exclusive group (MakeGroup).
  Option2 = Make<QRadioButton>(this, "Option2");
  Option2->setText(Text(caption::kOption2));
  Place(Option2, 528, 2352, 4572, 276);

  Frame1 = Make<QGroupBox>(this, "Frame1");
  Frame1->setTitle(Text(caption::kFrame1));
  Place(Frame1, 1584, 2688, 2412, 612);
  Option6 = Make<QRadioButton>(Frame1, "Option6");
  Option6->setText(Text(caption::kPacked));
  Place(Option6, 96, 240, 1212, 252);
  Option7 = Make<QRadioButton>(Frame1, "Option7");
  Option7->setText(Text(caption::kDecimal));
  Place(Option7, 1320, 240, 972, 252);

  Option3 = Make<QRadioButton>(this, "Option3");
  Option3->setText(Text(caption::kOption3));
  Place(Option3, 528, 3456, 4620, 252);

  Frame2 = Make<QGroupBox>(this, "Frame2");
  Frame2->setTitle(Text(caption::kFrame2));
  Place(Frame2, 1584, 3792, 2364, 636);
  Option1 = Make<QRadioButton>(Frame2, "Option1");
  Option1->setText(Text(caption::kPacked));
  Place(Option1, 96, 288, 1164, 252);
  Option5 = Make<QRadioButton>(Frame2, "Option5");
  Option5->setText(Text(caption::kDecimal));
  Place(Option5, 1320, 288, 972, 252);

  Option4 = Make<QRadioButton>(this, "Option4");
  Option4->setText(Text(caption::kOption4));
  Place(Option4, 528, 4512, 4596, 252);

  Command1 = Make<QPushButton>(this, "Command1");
  Command1->setText(Text(caption::kCommand1));
  Place(Command1, 1344, 5040, 1308, 348);

  Command2 = Make<QPushButton>(this, "Command2");
  Command2->setText(Text(caption::kCommand2));
  Place(Command2, 2976, 5040, 1308, 348);

  Text2 = Make<ReportBox>(this, "Text2");
  Place(Text2, 96, 5616, 5580, 1572);

  // A graphical button showing its own background, the colour of the active
  // window's border.  Qt's palette has no such colour on any platform, so it
  // is the classic one, with black on it whatever the desktop's theme.
  Command5 = Make<QPushButton>(this, "Command5");
  Command5->setText(Text(caption::kCommand5));
  Command5->setFont(ClassicFont("MS Sans Serif", 18, true));
  QPalette help_palette = Command5->palette();
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    help_palette.setColor(group, QPalette::Button, kActiveBorder);
    help_palette.setColor(group, QPalette::ButtonText, Qt::black);
  }
  Command5->setPalette(help_palette);
  Place(Command5, 5280, 144, 348, 372);

  // The drawn window names no datum; the pointer resting on a mode or a zone
  // list does.
  for (QWidget* w : {static_cast<QWidget*>(Option2), static_cast<QWidget*>(Option3),
                     static_cast<QWidget*>(Option4), static_cast<QWidget*>(Combo1),
                     static_cast<QWidget*>(Combo2)}) {
    w->setToolTip(Text(caption::kDatumTip));
  }

  LabelFor(label1, Text1);
  LabelFor(Label4, Text3);
  LabelFor(Label2, Combo1);
  LabelFor(Label3, Combo2);
  Text2->setAccessibleName(Text(caption::kText2Name));

  // Return and Enter press the focused button, as Space does.
  for (QPushButton* button : {Command1, Command2, Command3, Command4, Command5}) {
    button->setAutoDefault(true);
  }

  // The state of a click of Option4, the mode the window opens in.
  Option4->setChecked(true);
  SetUpMode(Option4);
}

void Form1::ConnectHandlers() {
  connect(Command1, &QPushButton::clicked, this, &Form1::Command1_Click);
  connect(Command2, &QPushButton::clicked, this, &Form1::Command2_Click);
  connect(Command3, &QPushButton::clicked, this, &Form1::Command3_Click);
  connect(Command4, &QPushButton::clicked, this, &Form1::Command4_Click);
  connect(Command5, &QPushButton::clicked, this, &Form1::Command5_Click);
  // The desktop's key for help (F1) opens it too, from any control.
  auto* help_key = new QShortcut(QKeySequence::HelpContents, this);
  connect(help_key, &QShortcut::activated, this, &Form1::Command5_Click);
  connect(Option2, &QRadioButton::clicked, this, &Form1::Option2_Click);
  connect(Option3, &QRadioButton::clicked, this, &Form1::Option3_Click);
  connect(Option4, &QRadioButton::clicked, this, &Form1::Option4_Click);
  connect(Option6, &QRadioButton::clicked, this, &Form1::Option6_Click);
  connect(Option7, &QRadioButton::clicked, this, &Form1::Option7_Click);
  connect(Option1, &QRadioButton::clicked, this, &Form1::Option1_Click);
  connect(Option5, &QRadioButton::clicked, this, &Form1::Option5_Click);
}

void Form1::SetTabOrder() {
  QWidget* const order[] = {Text1,   Command1, Command2, Combo1,  Combo2,  Command3,
                            Text2,   Option2,  Option3,  Option4, Text3,   Command4,
                            Option6, Option7,  Option1,  Option5, Command5};
  for (std::size_t i = 1; i < std::size(order); ++i) {
    setTabOrder(order[i - 1], order[i]);
  }
}

void Form1::Form_Load() {
  for (int n = 1; n <= 60; ++n) {
    Combo1->addItem(QString::number(n));
    Combo2->addItem(QString::number(n));
  }
  Combo1->setCurrentText(QString::fromUtf8(
      kDefaultInputZone.data(), static_cast<qsizetype>(kDefaultInputZone.size())));
  Combo2->setCurrentText(QString::fromUtf8(
      kDefaultOutputZone.data(), static_cast<qsizetype>(kDefaultOutputZone.size())));
  Text3->clear();
  Text2->ClearReport();
}

void Form1::SetUpMode(const QRadioButton* button) {
  for (const ModeButton& uses : kModeButtons) {
    if (this->*uses.button != button) continue;
    const ModeDescription& mode = Described(uses.mode);
    // Only the enabled state changes: a format chosen earlier stays
    // selected, greyed, and counts again when its mode comes back.
    for (QWidget* w : {static_cast<QWidget*>(Frame2), static_cast<QWidget*>(Option1),
                       static_cast<QWidget*>(Option5)}) {
      w->setEnabled(mode.input == Side::Geographic);
    }
    for (QWidget* w : {static_cast<QWidget*>(Frame1), static_cast<QWidget*>(Option6),
                       static_cast<QWidget*>(Option7)}) {
      w->setEnabled(mode.output == Side::Geographic);
    }
    // A hidden list keeps its text, and the job still checks it.
    Label2->setVisible(mode.input == Side::Utm);
    Combo1->setVisible(mode.input == Side::Utm);
    Label3->setVisible(mode.output == Side::Utm);
    Combo2->setVisible(mode.output == Side::Utm);
  }
}

JobRequest Form1::CurrentRequest() const {
  JobRequest request;
  request.input_file = FileName(Text1);
  request.output_file = FileName(Text3);
  request.input_zone = Combo1->currentText().toStdString();
  request.output_zone = Combo2->currentText().toStdString();
  // The group keeps one mode button chosen.
  for (const ModeButton& row : kModeButtons) {
    if ((this->*row.button)->isChecked()) request.mode = row.mode;
  }
  if (Option1->isChecked()) request.input_format = AngleFormat::PackedSexagesimal;
  if (Option5->isChecked()) request.input_format = AngleFormat::DecimalDegrees;
  if (Option6->isChecked()) request.output_format = AngleFormat::PackedSexagesimal;
  if (Option7->isChecked()) request.output_format = AngleFormat::DecimalDegrees;
  return request;
}

QPoint WindowPlace(const QRect& frame, const QRect& available) {
  // Back by what lies past the far edge, then forward by what lies before
  // the near one.
  const auto along = [](int start, int length, int area_start, int area_length) {
    const int past_far_edge = start + length - (area_start + area_length);
    if (past_far_edge > 0) start -= past_far_edge;
    return std::max(start, area_start);
  };
  return QPoint(along(frame.x(), frame.width(), available.x(), available.width()),
                along(frame.y(), frame.height(), available.y(), available.height()));
}

void Form1::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (placed_) return;
  placed_ = true;
  windowHandle()->installEventFilter(this);
  // The widget's place, not its QWindow's: Qt shows the window where the
  // widget says it is once this event is over.
  placedFrame_ = windowHandle()->frameMargins();
  move(OwnPlace(frameGeometry().size()));
}

bool Form1::eventFilter(QObject* watched, QEvent* event) {
  if (watched == windowHandle()) {
    switch (event->type()) {
      case QEvent::Expose:
      case QEvent::Move:
      case QEvent::Resize:
        KeepOnScreenWhenFramed();
        if (event->type() == QEvent::Expose && windowHandle()->isExposed())
          exposed_ = true;
        break;
      default:
        break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

QPoint Form1::OwnPlace(const QSize& frame) const {
  const QScreen* at = QGuiApplication::screenAt(fixedPlace_);
  if (at == nullptr) at = screen();
  return WindowPlace(QRect(fixedPlace_, frame), PlacingArea(at, windowHandle()));
}

// The frame is known only once the window manager has framed the window, and
// on X it comes in steps while the window is reparented, with places that
// are not yet true: until the window is first on the screen, each new frame
// goes at the window's own place again, as near to it as keeps it in the
// area.  Later a new frame (a new theme, a window restored) is kept in the
// area from where the window then is.  A place the user chose changes no
// frame, and stays; a maximized or full-screen window is the window
// manager's to place.
void Form1::KeepOnScreenWhenFramed() {
  QWindow* window = windowHandle();
  if (window->frameMargins() == placedFrame_) return;
  placedFrame_ = window->frameMargins();
  if (!exposed_) {
    window->setFramePosition(OwnPlace(window->frameGeometry().size()));
    return;
  }
  if (windowState() &
      (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)) {
    return;
  }
  const QRect frame = window->frameGeometry();
  const QScreen* at = QGuiApplication::screenAt(frame.center());
  if (at == nullptr) at = screen();
  const QPoint place = WindowPlace(frame, PlacingArea(at, window));
  // The window itself moves by what its frame must, so that Qt's rounding
  // of the frame moves nothing along an axis where it fits.
  if (place != frame.topLeft())
    window->setPosition(window->position() + place - frame.topLeft());
}

void Form1::Command1_Click() {
  const JobRequest request = CurrentRequest();
  const JobInputBlocker blocker(this);
  RunConversionJob(request, *view_);
}

void Form1::Command2_Click() {
  QApplication::closeAllWindows();
  QCoreApplication::quit();
}

void Form1::Command3_Click() {
  ShowCommonDialog(FileDialogRequest::Kind::Open, "CommonDialog1", caption::kOpenDialog,
                   commonDialog1FileName_, Text1);
}

void Form1::Command4_Click() {
  ShowCommonDialog(FileDialogRequest::Kind::Save, "CommonDialog2", caption::kSaveDialog,
                   commonDialog2FileName_, Text3);
}

void Form1::ShowCommonDialog(FileDialogRequest::Kind kind, const char* name,
                             const char* title, QString& file_name, QLineEdit* field) {
  FileDialogRequest request;
  request.kind = kind;
  request.object_name = QString::fromLatin1(name);
  request.title = Text(title);
  request.filter = Text(caption::kFileFilter);
  request.previous = file_name;
  const QString chosen = showFileDialog_(this, request);
  // The box cannot hold a name with a line break, and the same name without
  // it would be another file: such a choice is not taken, and the user is
  // told why.
  if (!chosen.isEmpty() && HoldsControlCharacter(chosen)) {
    ShowNorvexMessage(this, Text(caption::kChosenNameNotTaken));
  } else if (!chosen.isEmpty()) {
    file_name = chosen;
  }
  field->setText(file_name);
}

void Form1::Command5_Click() { OpenHelp(this, helpProgramDir_, helpViewer_); }

void Form1::Option2_Click() { ModeButton_Click(Option2); }

void Form1::Option3_Click() { ModeButton_Click(Option3); }

void Form1::Option4_Click() { ModeButton_Click(Option4); }

void Form1::ModeButton_Click(const QRadioButton* button) {
  SetUpMode(button);
  Text2->ClearReport();
}

// The group inside each frame has already deselected the other button.
void Form1::Option6_Click() { Text2->ClearReport(); }

void Form1::Option7_Click() { Text2->ClearReport(); }

void Form1::Option1_Click() { Text2->ClearReport(); }

void Form1::Option5_Click() { Text2->ClearReport(); }

}  // namespace norvex
