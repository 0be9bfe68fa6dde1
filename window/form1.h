#pragma once
// The editor window: shows the editor state, writes the user's edits into it,
// and runs start-up, the chooser panel with open and save-as, Save and exit.
// The file format lives in the document library; this window only calls it.
#include <QFrame>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>

#include "document/editor_state.h"
#include "window/drives.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListView;
class QPlainTextEdit;
class QPushButton;

namespace quendrova {

class ContentListModel;
class DirectoryList;
class DriveSelector;
class FileList;
class Windows1252Validator;

// The command-line text of the program's arguments: a double quote, the
// arguments joined by one blank, a double quote; "" without arguments.
QString commandLineText(const QStringList& arguments);

// The settings store: organisation and application "Quendrova", group
// "Optionen". A key absent from the store gives the default.
QString readOption(const QString& key, const QString& fallback);
void saveOption(const QString& key, const QString& value);
extern const QString kDefaultDir1;    // "/" ("C:\" on Windows)
extern const QString kDefaultDrive1;  // "/" ("C:" on Windows)

inline constexpr char16_t kDriveUnavailable[] = u"Laufwerk nicht verfügbar !";
inline constexpr char16_t kReadingStatus[] = u"Datei lesen...";

// Places and sizes are in twips, 15 to the pixel.
inline constexpr int kTwipsPerPixel = 15;
inline constexpr int kClientWidth = 9915 / kTwipsPerPixel;   // 661
inline constexpr int kClientHeight = 6225 / kTwipsPerPixel;  // 415

// The chooser panel: its background and the outline drawn in it.
class ChooserPanel : public QFrame {
  Q_OBJECT
 public:
  using QFrame::QFrame;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class Form1 : public QWidget {
  Q_OBJECT
 public:
  // The chooser starts at startDirectory and its drive. drives must outlive
  // the window.
  Form1(const DriveSystem& drives, const QString& startDirectory, QWidget* parent = nullptr);
  ~Form1() override;

  // Start-up with the command-line text; run once, before the window shows.
  void Form_Load(const QString& commandLine);

  const EditorState& state() const { return state_; }
  // Shows every field of the editor state in its control.
  void showState();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void buildControls();
  void connectHandlers();

  // The event handlers.
  void cmd_open_Click();
  void cmd_save_Click();
  void cmdsaveas_Click();
  void lbl_X_Click();
  void Drive1_Change();
  void Dir1_Change();
  void File1_Click();
  void txt_save_Enter();
  void cmd_saveas_Click();
  void Image2_Click();

  // Setting the directory list's path or the drive runs that control's
  // change handler before returning, the drive's only when it changes.
  void setDir1Path(const QString& folder);
  void setDir1ToDrive(const QString& drive);
  void setDrive1(const QString& text);

  void showChooser(bool saveMode);
  bool saveCopy();
  void setStatus(const Text& status);
  void refuseCharacter(const Windows1252Validator& validator);

  EditorState state_;
  const DriveSystem& drives_;
  // The folder last shown on each drive: where a bare drive takes the list.
  QHash<QString, QString> lastFolderOnDrive_;

  QPushButton* cmd_open_ = nullptr;
  QPushButton* cmd_save_ = nullptr;
  QPushButton* cmdsaveas_ = nullptr;
  QLabel* lblPfad_ = nullptr;
  QLabel* lbl_Name_ = nullptr;
  QLineEdit* txt_name_ = nullptr;
  std::array<QLabel*, kParameterCount> lbl_PTCName_{};
  std::array<QLabel*, kParameterCount> lbl_Type_{};
  std::array<QLineEdit*, kParameterCount> txt_Default_{};
  std::array<QCheckBox*, kParameterCount> chk_locked_or_full_{};
  QListView* List1_ = nullptr;
  ContentListModel* List1Model_ = nullptr;
  QLabel* lblStatus_ = nullptr;
  QLabel* Image2_ = nullptr;
  QPlainTextEdit* Text2_ = nullptr;
  QLineEdit* txt_P1_ = nullptr;
  QLabel* Zeile_ = nullptr;

  ChooserPanel* Dateiauswahl_ = nullptr;
  QLabel* lbl_X_ = nullptr;
  DriveSelector* Drive1_ = nullptr;
  DirectoryList* Dir1_ = nullptr;
  FileList* File1_ = nullptr;
  QLineEdit* txt_save_ = nullptr;
  QPushButton* cmd_saveas_ = nullptr;
};

}  // namespace quendrova
