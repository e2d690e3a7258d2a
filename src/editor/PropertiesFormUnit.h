#pragma once
// The properties dialog of one test: file name, title, comment, password and
// the test's own settings, over TTestProperties.

#include <QDialog>
#include <memory>
#include <string>

#include "editing/SettingsControls.h"
#include "editing/TestProperties.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QWidget;

namespace orv {

class TTestSettingsFields;

class TPassesKeeper;
class TZipTest;

class TfProperties : public QDialog {
  Q_OBJECT
 public:
  TfProperties(TZipTest& test, TPassesKeeper& keeper, QWidget* parent = nullptr);
  ~TfProperties() override;

  // Loads the test; the settings page is shown when `showSettings` (and the
  // test opened). Then Exec() shows it modally.
  void Load(const std::string& testFile, bool showSettings);
  // True when changes were applied (by "OK" or "Применить").
  bool Exec();

  const TTestProperties& Model() const { return *model_; }
  // The settings page's controls as they stand.
  TSettingsControls Controls() const;

 private slots:
  void btnOkClick();
  void btnApplyClick();
  void btnSetPassClick();
  void Changed();

 private:
  QWidget* MakeGeneralPage();
  QWidget* MakeSettingsPage();
  void ShowPasswordState();
  // Applies; false (after telling the user) when something was refused or failed.
  bool ApplyChanges();

  std::unique_ptr<TTestProperties> model_;
  bool loading_ = false;
  bool settingsPage_ = false;  // the page exists (the test opened)

  QTabWidget* pcMain_;
  QWidget* tsSettings_;
  QLineEdit* eFileName_;
  QLineEdit* eTitle_;
  QPlainTextEdit* mComment_;
  QLabel* lbSize_;
  QLabel* lbQuestCount_;
  QLabel* lbCompression_;
  QLabel* lbPassState_;
  QPushButton* btnSetPass_;
  QCheckBox* cbxSavePass_;
  QPushButton* btnApply_;

  TTestSettingsFields* fields_;
};

}  // namespace orv
