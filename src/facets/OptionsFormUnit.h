#pragma once
// The options dialog: the administrator password, folders and statistics
// file, system-wide test settings and greatest mark, the editor's pack level
// and the look of the testing window. It edits a TOptionsData record and owns
// the strings it hands back.

#include <QDialog>
#include <string>

#include "facets/FacetsApi.h"

class QAbstractButton;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QTabWidget;
class QWidget;

namespace orv {

class TTestSettingsFields;

class TfOptions : public QDialog {
  Q_OBJECT
 public:
  explicit TfOptions(QWidget* parent = nullptr);

  // Controls from the record (the dialog keeps the current password).
  void LoadData(const TOptionsData& options);
  // The record from the controls; strings then point into the dialog.
  void StoreData(TOptionsData& options);
  // The checks of "ОК" in order; the text of the first that fails, empty
  // (Windows-1251) when all pass.
  std::string FirstError() const;

  // ShowOptions: load, show modal, store on "ОК".
  bool Execute(TOptionsData& options);

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private slots:
  void btnOkClick();
  void eOldPassChange(const QString& text);
  void rbIndividualClick(bool checked);
  void btnTestDirClick();
  void btnTmpDirClick();
  void pnlBackColorClick();
  void UpdateEnabling();
  void UpdatePreviews();

 private:
  QWidget* MakeGeneralPage();
  QWidget* MakeTestingPage();
  QWidget* MakeEditorPage();
  QWidget* MakeTesterPage();
  void SetBackColor(std::int32_t stored);
  void BrowseFolder(QLineEdit* edit, std::string_view title);

  std::string password_;  // the current administrator password
  std::int32_t backColor_ = 0;
  std::int32_t checkErrors_ = 0;
  bool loading_ = false;
  bool infoShown_ = false;
  // The strings handed back by StoreData.
  std::string logoAdditionField_, testDir_, tmpDir_, statisticFile_, unlock_;

  QTabWidget* pcMain_;
  QWidget* tsEditor_;
  // General.
  QLineEdit* eOldPass_;
  QLineEdit* eNewPass_;
  QLineEdit* eNewPass2_;
  QLineEdit* eTestDir_;
  QLineEdit* eTmpDir_;
  QLineEdit* eStatFileName_;
  // Testing.
  QLineEdit* eMaxMark_;
  QRadioButton* rbIndividual_;
  QRadioButton* rbGlobal_;
  QTabWidget* pcGlobal_;
  TTestSettingsFields* fields_;
  // Editor.
  QSlider* trbPackLevel_;
  // Tester.
  QLineEdit* eAdditionField_;
  QCheckBox* cbxShowPreMark_;
  QSpinBox* udQuestFont_;
  QSpinBox* udAnswerFont_;
  QLabel* pnlQuestPreview_;
  QLabel* pnlAnswerPreview_;
  QSlider* trbAnimate_;
  QPushButton* pnlBackColor_;
};

}  // namespace orv
