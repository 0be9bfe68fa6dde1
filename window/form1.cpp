#include "window/form1.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStyleOptionFocusRect>
#include <qdrawutil.h>

#include <functional>
#include <limits>

#include "document/load.h"
#include "document/writer.h"
#include "textfiles/errors.h"
#include "textfiles/files.h"
#include "textfiles/paths.h"
#include "window/chooser_controls.h"
#include "window/content_list_model.h"
#include "window/field_validator.h"
#include "window/pictures.h"

namespace quendrova {

#ifdef _WIN32
const QString kDefaultDir1 = QStringLiteral("C:\\");
const QString kDefaultDrive1 = QStringLiteral("C:");
#else
const QString kDefaultDir1 = QStringLiteral("/");
const QString kDefaultDrive1 = QStringLiteral("/");
#endif

namespace {

// "MS Serif" 6.75 pt is 9 pixels at 96 dots per inch; Nimbus Roman is the
// nearest serif Debian has. The window's own font stands in for "MS Sans Serif".
QFont smallSerif() {
  QFont font(QStringLiteral("Nimbus Roman"));
  font.setStyleHint(QFont::Serif);
  font.setPixelSize(9);
  font.setStretch(QFont::Unstretched);
  return font;
}

QFont windowFont() {
  QFont font(QStringLiteral("Nimbus Sans"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(11);
  // Narrowed to the width of the old sans serif, so that values such as
  // "2.100000e+05 MPa" fit their fields.
  font.setStretch(90);
  return font;
}

const QColor kPaleYellow(0xFF, 0xFF, 0xC0);

std::filesystem::path toPath(const QString& text) {
#ifdef _WIN32
  return std::filesystem::path(text.toStdWString());
#else
  return std::filesystem::path(QFile::encodeName(text).toStdString());
#endif
}

QString toQString(const std::filesystem::path& path) {
#ifdef _WIN32
  return QString::fromStdWString(path.native());
#else
  return QFile::decodeName(QByteArray::fromStdString(path.native()));
#endif
}

QString toQString(const Text& text) { return QString::fromStdU16String(text); }
Text toText(const QString& text) { return text.toStdU16String(); }

void place(QWidget* widget, int left, int top, int width, int height) {
  widget->setGeometry(left / kTwipsPerPixel, top / kTwipsPerPixel, width / kTwipsPerPixel,
                      height / kTwipsPerPixel);
}

void paint(QWidget* widget, const QColor& back, QPalette::ColorRole role = QPalette::Window) {
  QPalette palette = widget->palette();
  palette.setColor(role, back);
  widget->setPalette(palette);
  if (role == QPalette::Window) widget->setAutoFillBackground(true);
}

void paintText(QWidget* widget, const QColor& colour, QPalette::ColorRole role = QPalette::WindowText) {
  QPalette palette = widget->palette();
  palette.setColor(role, colour);
  widget->setPalette(palette);
}

// A label that runs an action when it is clicked.
class ClickLabel : public QLabel {
 public:
  using QLabel::QLabel;
  std::function<void()> onClick;

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick) onClick();
  }
};

// The close mark: its single-line border in the border colour, whatever
// colour its text has.
class CloseMark : public ClickLabel {
 public:
  using ClickLabel::ClickLabel;

 protected:
  void paintEvent(QPaintEvent* event) override {
    ClickLabel::paintEvent(event);
    QPainter painter(this);
    painter.setPen(QColor(Qt::black));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
  }
};

// A push button painted in its back colour (the palette's Button) with the
// square raised edge of a classic button, without the style's gradient.
class FlatButton : public QPushButton {
 public:
  using QPushButton::QPushButton;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QBrush face = palette().brush(QPalette::Button);
    qDrawWinButton(&painter, rect(), palette(), isDown(), &face);
    painter.setPen(palette().color(QPalette::ButtonText));
    const QRect caption = isDown() ? rect().translated(1, 1) : rect();
    painter.drawText(caption, Qt::AlignCenter, text());
    if (hasFocus()) {
      QStyleOptionFocusRect focus;
      focus.initFrom(this);
      focus.rect = rect().adjusted(3, 3, -3, -3);
      style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
  }
};

// A check box without caption that toggles wherever it is clicked.
class WholeCheckBox : public QCheckBox {
 public:
  using QCheckBox::QCheckBox;

 protected:
  bool hitButton(const QPoint& position) const override { return rect().contains(position); }
};

QLabel* borderedLabel(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  label->setLineWidth(1);
  return label;
}

// The longest content list whose lines are measured one by one.
constexpr std::size_t kMeasuredLinesUpTo = 20000;

// The longest text the hidden Text2 field is given.
constexpr std::size_t kText2ShownLimit = 1 << 20;

// Enough for any value; the reader keeps at most 30 characters of one.
constexpr int kNoLengthLimit = std::numeric_limits<int>::max();

}  // namespace

QString commandLineText(const QStringList& arguments) {
  if (arguments.isEmpty()) return {};
  return QLatin1Char('"') + arguments.join(QLatin1Char(' ')) + QLatin1Char('"');
}

QString readOption(const QString& key, const QString& fallback) {
  QSettings store(QStringLiteral("Quendrova"), QStringLiteral("Quendrova"));
  store.beginGroup(QStringLiteral("Optionen"));
  return store.value(key, fallback).toString();
}

void saveOption(const QString& key, const QString& value) {
  QSettings store(QStringLiteral("Quendrova"), QStringLiteral("Quendrova"));
  store.beginGroup(QStringLiteral("Optionen"));
  store.setValue(key, value);
}

void ChooserPanel::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::WindowText));
  // Line5, Line6, Line7 and Line8, in the panel's own coordinates.
  painter.drawLine(0, 0, 0, 4680 / kTwipsPerPixel);
  painter.drawLine(0, 4680 / kTwipsPerPixel, 2880 / kTwipsPerPixel, 4680 / kTwipsPerPixel);
  painter.drawLine(2880 / kTwipsPerPixel, 0, 2880 / kTwipsPerPixel, 4680 / kTwipsPerPixel);
  painter.drawLine(2880 / kTwipsPerPixel, 0, 0, 0);
}

Form1::Form1(const DriveSystem& drives, const QString& startDirectory, QWidget* parent)
    : QWidget(parent), drives_(drives) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Quendrova"));
  setWindowIcon(applicationIcon());
  setFont(windowFont());
  setFixedSize(kClientWidth, kClientHeight);
  buildControls();
  connectHandlers();

  // Before start-up the chooser stands at the start directory and its drive.
  const QString start = cleanFolder(startDirectory);
  Dir1_->showPath(start);
  lastFolderOnDrive_.insert(drives_.driveOf(start), start);
  Drive1_->showDrive(drives_.driveOf(start));
  File1_->setFileName(start);
  showState();
}

Form1::~Form1() = default;

void Form1::buildControls() {
  auto topButton = [this](const char* name, const char* caption, int left) {
    auto* button = new FlatButton(QString::fromLatin1(caption), this);
    button->setObjectName(QString::fromLatin1(name));
    button->setFont(smallSerif());
    paint(button, kPaleYellow, QPalette::Button);
    place(button, left, 0, 1290, 345);
    return button;
  };
  cmd_open_ = topButton("cmd_open", "Open", 105);
  cmd_save_ = topButton("cmd_save", "Save", 1470);
  cmdsaveas_ = topButton("cmdsaveas", "Save As", 2835);

  lblPfad_ = borderedLabel(this);
  lblPfad_->setObjectName(QStringLiteral("lblPfad"));
  place(lblPfad_, 75, 420, 6390, 240);

  auto header = [this](int index, const char* text, int left, int width) {
    auto* label = new QLabel(QString::fromLatin1(text), this);
    label->setObjectName(QStringLiteral("Label1(%1)").arg(index));
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    place(label, left, 735, width, 240);
  };
  header(1, "Typ", 3300, 465);
  header(0, "Wert", 4350, 465);
  header(2, "Locked", 5475, 540);

  lbl_Name_ = new QLabel(QStringLiteral("Name"), this);
  lbl_Name_->setObjectName(QStringLiteral("lbl_Name"));
  paint(lbl_Name_, kPaleYellow);
  place(lbl_Name_, 150, 1125, 3015, 240);

  auto valueField = [this](const QString& name) {
    auto* field = new QLineEdit(this);
    field->setObjectName(name);
    field->setMaxLength(kNoLengthLimit);
    auto* validator = new Windows1252Validator(field);
    field->setValidator(validator);
    connect(field, &QLineEdit::inputRejected, this, [this, validator] { refuseCharacter(*validator); });
    return field;
  };
  txt_name_ = valueField(QStringLiteral("txt_name"));
  place(txt_name_, 3900, 1125, 1440, 285);

  for (std::size_t i = 0; i < kParameterCount; ++i) {
    const int top = 1425 + 300 * static_cast<int>(i);
    const QString index = QStringLiteral("(%1)").arg(i);
    auto* name = new QLabel(toQString(state_.lbl_PTCName[i]), this);
    name->setObjectName(QStringLiteral("lbl_PTCName") + index);
    paint(name, kPaleYellow);
    place(name, 150, top, 3015, 240);
    lbl_PTCName_[i] = name;

    auto* type = new QLabel(toQString(state_.lbl_Type[i]), this);
    type->setObjectName(QStringLiteral("lbl_Type") + index);
    type->setAutoFillBackground(true);
    place(type, 3300, top, 615, 240);
    lbl_Type_[i] = type;

    txt_Default_[i] = valueField(QStringLiteral("txt_Default") + index);
    place(txt_Default_[i], 3900, top, 1440, 285);

    auto* locked = new WholeCheckBox(this);
    locked->setObjectName(QStringLiteral("chk_locked_or_full") + index);
    place(locked, 5550, top, 465, 240);
    chk_locked_or_full_[i] = locked;
  }

  List1_ = new QListView(this);
  List1_->setObjectName(QStringLiteral("List1"));
  List1Model_ = new ContentListModel(state_.List1, List1_);
  List1_->setModel(List1Model_);
  List1_->setFont(smallSerif());
  paint(List1_, kPaleYellow, QPalette::Base);
  paintText(List1_, QColor(0x00, 0x00, 0x80), QPalette::Text);
  List1_->setSelectionMode(QAbstractItemView::SingleSelection);
  place(List1_, 6525, 150, 3240, 5175);

  auto* credit = new QLabel(QStringLiteral("Quendrova Materialeditor"), this);
  credit->setObjectName(QStringLiteral("Label1(3)"));
  paintText(credit, QColor(0x40, 0x40, 0x40));
  place(credit, 150, 5550, 2115, 240);

  lblStatus_ = borderedLabel(this);
  lblStatus_->setObjectName(QStringLiteral("lblStatus"));
  place(lblStatus_, 150, 5775, 9690, 315);

  // Drawn over the right end of the status line, so the whole cross shows.
  auto* exit = new ClickLabel(this);
  exit->setObjectName(QStringLiteral("Image2"));
  exit->setPixmap(exitCross());
  exit->setCursor(pointingHand());
  exit->onClick = [this] { Image2_Click(); };
  place(exit, 9030, 5355, 600, 615);
  Image2_ = exit;

  // Scratch fields of the reader; never shown.
  Text2_ = new QPlainTextEdit(this);
  Text2_->setObjectName(QStringLiteral("Text2"));
  Text2_->setFont(smallSerif());
  place(Text2_, 9825, 150, 3240, 5115);
  Text2_->hide();
  txt_P1_ = new QLineEdit(this);
  txt_P1_->setObjectName(QStringLiteral("txt_P1"));
  place(txt_P1_, 6525, 5400, 3165, 315);
  txt_P1_->hide();
  Zeile_ = new QLabel(this);
  Zeile_->setObjectName(QStringLiteral("Zeile"));
  paint(Zeile_, QColor(0xFF, 0x80, 0x80));
  place(Zeile_, 9900, 5400, 1515, 315);
  Zeile_->hide();

  // The chooser panel, created last so that it lies above what it covers.
  Dateiauswahl_ = new ChooserPanel(this);
  Dateiauswahl_->setObjectName(QStringLiteral("Dateiauswahl"));
  paint(Dateiauswahl_, QColor(0xE0, 0xE0, 0xE0));
  place(Dateiauswahl_, 6825, 525, 2895, 4695);

  auto* close = new CloseMark(QStringLiteral("X"), Dateiauswahl_);
  close->setObjectName(QStringLiteral("lbl_X"));
  close->setAlignment(Qt::AlignCenter);
  paint(close, QColor(0xFF, 0x00, 0x00));
  paintText(close, QColor(0xFF, 0xFF, 0x00));
  close->onClick = [this] { lbl_X_Click(); };
  place(close, 2640, 0, 255, 255);
  lbl_X_ = close;

  Drive1_ = new DriveSelector(drives_, Dateiauswahl_);
  Drive1_->setObjectName(QStringLiteral("Drive1"));
  place(Drive1_, 120, 360, 2655, 315);
  Dir1_ = new DirectoryList(Dateiauswahl_);
  Dir1_->setObjectName(QStringLiteral("Dir1"));
  place(Dir1_, 120, 720, 2655, 2115);
  File1_ = new FileList(Dateiauswahl_);
  File1_->setObjectName(QStringLiteral("File1"));
  place(File1_, 120, 2880, 2655, 1260);

  txt_save_ = new QLineEdit(QStringLiteral("st.mtl"), Dateiauswahl_);
  txt_save_->setObjectName(QStringLiteral("txt_save"));
  place(txt_save_, 120, 4320, 1995, 285);
  cmd_saveas_ = new FlatButton(QStringLiteral("save"), Dateiauswahl_);
  cmd_saveas_->setObjectName(QStringLiteral("cmd_saveas"));
  paint(cmd_saveas_, QColor(0xFF, 0xC0, 0x80), QPalette::Button);
  place(cmd_saveas_, 2115, 4215, 600, 420);

  Dateiauswahl_->hide();
}

void Form1::connectHandlers() {
  connect(cmd_open_, &QPushButton::clicked, this, &Form1::cmd_open_Click);
  connect(cmd_save_, &QPushButton::clicked, this, &Form1::cmd_save_Click);
  connect(cmdsaveas_, &QPushButton::clicked, this, &Form1::cmdsaveas_Click);
  connect(cmd_saveas_, &QPushButton::clicked, this, &Form1::cmd_saveas_Click);
  connect(txt_save_, &QLineEdit::returnPressed, this, &Form1::txt_save_Enter);
  connect(Drive1_, &DriveSelector::driveChanged, this, &Form1::Drive1_Change);
  connect(Dir1_, &DirectoryList::folderChosen, this, &Form1::setDir1Path);
  connect(File1_, &FileList::fileChosen, this, &Form1::File1_Click);

  // The keys of the three top buttons, and Escape for the close mark.
  connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_O), this), &QShortcut::activated, this,
          &Form1::cmd_open_Click);
  connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), this), &QShortcut::activated, this,
          &Form1::cmd_save_Click);
  connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), this), &QShortcut::activated, this,
          &Form1::cmdsaveas_Click);
  connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, [this] {
    if (Dateiauswahl_->isVisible()) lbl_X_Click();
  });

  // The user's edits go straight into the state; nothing else reacts to them.
  connect(txt_name_, &QLineEdit::textEdited, this, [this](const QString& text) { state_.txt_name = toText(text); });
  for (std::size_t i = 0; i < kParameterCount; ++i) {
    connect(txt_Default_[i], &QLineEdit::textEdited, this,
            [this, i](const QString& text) { state_.txt_Default[i] = toText(text); });
    connect(chk_locked_or_full_[i], &QCheckBox::clicked, this,
            [this, i](bool checked) { state_.chk_locked_or_full[i] = checked ? kLocked : 0; });
  }
  connect(List1_, &QListView::clicked, this,
          [this](const QModelIndex& index) { state_.List1.select(static_cast<std::size_t>(index.row())); });
}

void Form1::showState() {
  txt_name_->setText(toQString(state_.txt_name));
  for (std::size_t i = 0; i < kParameterCount; ++i) {
    txt_Default_[i]->setText(toQString(state_.txt_Default[i]));
    txt_Default_[i]->setCursorPosition(0);
    chk_locked_or_full_[i]->setChecked(state_.chk_locked_or_full[i] == kLocked);
  }
  txt_name_->setCursorPosition(0);
  lblPfad_->setText(toQString(state_.lblPfad));
  lblStatus_->setText(toQString(state_.lblStatus));

  const QSignalBlocker quiet(List1_);
  // A long list is laid out as lines of one size, which needs no look at
  // each line; a short one measures each, so that its widest line scrolls.
  List1_->setUniformItemSizes(state_.List1.count() > kMeasuredLinesUpTo);
  List1Model_->reload();
  if (const auto selected = state_.List1.selected())
    List1_->setCurrentIndex(List1Model_->index(static_cast<int>(*selected)));
  List1_->setEnabled(state_.List1.enabled);

  // Nobody sees or reads the hidden field; a whole large file in it would
  // only cost a text document's memory per line.
  Text2_->setPlainText(state_.Text2.size() <= kText2ShownLimit ? toQString(state_.Text2) : QString());
  txt_P1_->setText(toQString(state_.txt_P1));
  Zeile_->setText(toQString(state_.Zeile));
}

void Form1::setStatus(const Text& status) {
  state_.lblStatus = status;
  lblStatus_->setText(toQString(status));
}

void Form1::refuseCharacter(const Windows1252Validator& validator) {
  setStatus(u"Zeichen " + fromUtf8(characterCode(validator.lastRefused())) +
            u" nicht möglich: Materialdateien kennen nur Windows-1252");
}

void Form1::Form_Load(const QString& commandLine) {
  state_.lblPfad = PfadVerbinden(toPath(Dir1_->path()), toPath(File1_->selectedFileName()));
  state_.List1.clear();
  state_.List1.enabled = true;

  if (!commandLine.isEmpty()) {
    // Exactly the first and the last character go: the quotes round the path.
    const QString path = commandLine.size() >= 2 ? commandLine.mid(1, commandLine.size() - 2) : QString();
    state_.lblPfad = toPath(path);
    File1_->setFileName(path);
    File1_->setPattern(QStringLiteral("*.mtl"));
    if (DateiVorhanden(toPath(path))) {
      try {
        loadMaterialFile(state_, toPath(path));
      } catch (const FileError&) {
        // The status line names the failure; the editor keeps what it had.
      }
      showState();
      return;
    }
    const QString folder = readOption(QStringLiteral("dir1"), kDefaultDir1);
    if (OrdnerVorhanden(toPath(folder))) {
      setDir1Path(folder);
      setDrive1(readOption(QStringLiteral("drive1"), kDefaultDrive1));
    }
    showState();
    return;
  }

  const QString folder = readOption(QStringLiteral("dir1"), kDefaultDir1);
  if (OrdnerVorhanden(toPath(folder))) {
    setDir1Path(folder);
    const QString drive = readOption(QStringLiteral("drive1"), kDefaultDrive1);
    if (OrdnerVorhanden(toPath(drive))) setDrive1(drive);
  }
  showState();
}

void Form1::setDir1Path(const QString& folder) {
  Dir1_->showPath(folder);
  lastFolderOnDrive_.insert(drives_.driveOf(Dir1_->path()), Dir1_->path());
  Dir1_Change();
}

void Form1::setDir1ToDrive(const QString& drive) {
  // A bare drive takes the list back to the folder last shown there, while
  // that folder is still there; otherwise to the drive's root.
  const QString last = lastFolderOnDrive_.value(drive);
  setDir1Path(!last.isEmpty() && OrdnerVorhanden(toPath(last)) ? last : drives_.rootOf(drive));
}

void Form1::setDrive1(const QString& text) {
  const QString drive = drives_.driveOf(text);
  if (drive == Drive1_->drive()) return;
  Drive1_->showDrive(drive);
  Drive1_Change();
}

void Form1::Dir1_Change() {
  setDrive1(Dir1_->path());
  File1_->setFileName(Dir1_->path());
}

void Form1::Drive1_Change() {
  const QString drive = Drive1_->drive();
  if (OrdnerVorhanden(toPath(drives_.rootOf(drive)))) {
    setDir1ToDrive(drive);
    return;
  }
  setDrive1(Dir1_->path());
  setStatus(kDriveUnavailable);
}

void Form1::showChooser(bool saveMode) {
  Dateiauswahl_->move(105 / kTwipsPerPixel, 525 / kTwipsPerPixel);
  Dateiauswahl_->show();
  Dateiauswahl_->raise();
  txt_save_->setVisible(saveMode);
  cmd_saveas_->setVisible(saveMode);
  File1_->setEnabled(!saveMode);
  // After a start with a file the file list alone shows that file's folder;
  // the directory list joins it there, so that both name the same folder.
  if (File1_->folder() != Dir1_->path() && OrdnerVorhanden(toPath(File1_->folder()))) {
    setDir1Path(File1_->folder());
  }
  File1_->refresh();
}

void Form1::cmd_open_Click() { showChooser(false); }
void Form1::cmdsaveas_Click() { showChooser(true); }
void Form1::lbl_X_Click() { Dateiauswahl_->hide(); }

void Form1::File1_Click() {
  // A second click of a double click reaches a list that already opened.
  if (Dateiauswahl_->isHidden() || !File1_->isEnabled()) return;
  const QString name = File1_->selectedFileName();
  if (name.isEmpty()) return;
  const std::filesystem::path path = PfadVerbinden(toPath(Dir1_->path()), toPath(name));
  Dateiauswahl_->hide();
  setStatus(kReadingStatus);
  try {
    loadMaterialFile(state_, path, [this] {
      saveOption(QStringLiteral("dir1"), Dir1_->path());
      saveOption(QStringLiteral("drive1"), Drive1_->drive());
    });
  } catch (const FileError&) {
    // The status line names the failure; the editor keeps what it had.
  }
  showState();
}

void Form1::cmd_save_Click() {
  try {
    Speichern(state_);
  } catch (const FileError&) {
  } catch (const UnencodableCharacter&) {
    // Either way the status line names the failure and nothing was written.
  }
  showState();
}

bool Form1::saveCopy() {
  if (txt_save_->text().isEmpty()) return false;
  bool saved = false;
  try {
    KopieSpeichern(state_, PfadVerbinden(toPath(Dir1_->path()), toPath(txt_save_->text())));
    saved = true;
  } catch (const FileError&) {
  } catch (const UnencodableCharacter&) {
  }
  showState();
  return saved;
}

void Form1::txt_save_Enter() { saveCopy(); }

void Form1::cmd_saveas_Click() {
  // A failed copy leaves the panel open, so that the name can be put right.
  if (saveCopy()) Dateiauswahl_->hide();
}

void Form1::Image2_Click() {
  // Unloads every open window; the program ends with the last one.
  for (QWidget* window : QApplication::topLevelWidgets()) window->close();
}

void Form1::closeEvent(QCloseEvent* event) {
  // Nothing is saved or asked on the way out.
  event->accept();
}

void Form1::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::WindowText));
  for (int x : {3225, 3825, 5400, 6075}) {
    painter.drawLine(x / kTwipsPerPixel, 675 / kTwipsPerPixel, x / kTwipsPerPixel, 5100 / kTwipsPerPixel);
  }
  painter.drawLine(0, 975 / kTwipsPerPixel, 6225 / kTwipsPerPixel, 975 / kTwipsPerPixel);
}

}  // namespace quendrova
